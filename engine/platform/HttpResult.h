#pragma once
// The outcome of one HTTP request: the body text, or one readable error text.
#include <string>

struct HttpResult {
  bool ok = false;
  long status = 0;    // the HTTP status when an answer came, 0 otherwise
  std::string text;   // the answer's body when ok
  std::string error;  // what went wrong when not ok: "HTTP 404", "Timeout was reached: ...", ...
};
