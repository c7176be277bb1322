#pragma once
// Problem reports to the makers' report service. The report URL answers with the address
// to post to; the report is posted there with the text, the version and, while somebody is
// logged in, the user's name. Runs as a routine of the application root and returns at
// once; the answers arrive as callbacks, so nothing waits on the main thread.
#include <functional>
#include <optional>
#include <string>

class CmdReport {
 public:
  static void SendReport(const std::string& reportText);

  // The routine's step function (exposed for tests): false once the routine is done.
  static std::function<bool()> Step(std::string reportText);

  // The address to post to from the report URL's answer: every line feed and carriage
  // return removed; none unless the rest is an http or https URL free of spaces and
  // control characters.
  static std::optional<std::string> PostAddress(const std::string& answer);
};
