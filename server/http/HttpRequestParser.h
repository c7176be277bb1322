#pragma once
// Reads the head of one HTTP/1.x request, incrementally and within a size cap: the request
// line, the header fields, and what the body needs (its length, chunked, 100-continue).
// No socket: the HTTP server feeds it what it reads, and the fuzz target feeds it anything.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HttpRequestParser {
 public:
  enum class State { NeedMore, Done, Error };

  explicit HttpRequestParser(size_t maxHead) : maxHead_(maxHead) {}

  // Adds bytes; once Done, the bytes after the head are in Rest().
  State Feed(const char* data, size_t size);

  // Set on Error: the status to answer (400, 431, 505) and why.
  int ErrorStatus() const { return errorStatus_; }
  const std::string& ErrorReason() const { return errorReason_; }

  const std::string& Method() const { return method_; }
  const std::string& Path() const { return path_; }  // the target without its query
  const std::string& Query() const { return query_; }
  // Header fields by lower-case name; a repeated field keeps its values joined by ", ".
  const std::map<std::string, std::string>& Headers() const { return headers_; }
  std::optional<int64_t> ContentLength() const { return contentLength_; }
  bool Chunked() const { return chunked_; }
  bool ExpectContinue() const { return expectContinue_; }
  const std::string& Rest() const { return rest_; }

  // "a=1&b=x%20y" into fields, '+' read as a space; a later field of the same name wins.
  static std::map<std::string, std::string> ParseForm(std::string_view body);
  static std::string UrlDecode(std::string_view s);

 private:
  State Fail(int status, std::string reason);
  State ParseHead(std::string_view head);

  size_t maxHead_;
  State state_ = State::NeedMore;
  std::string buffer_;
  int errorStatus_ = 0;
  std::string errorReason_;
  std::string method_, path_, query_, version_;
  std::map<std::string, std::string> headers_;
  std::optional<int64_t> contentLength_;
  bool chunked_ = false;
  bool expectContinue_ = false;
  std::string rest_;
};
