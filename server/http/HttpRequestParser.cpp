/*
 * Collects bytes in buffer_ until a blank line ends the head, then parses that head in one go and
 * keeps the surplus for the body reader. Feed drives it and ParseHead fills the fields; Done and
 * Error are final, so one parser serves one request. After Done further bytes are only appended to
 * rest_, and after Error they are dropped. The form helpers are static and independent of this
 * state.
 */
#include "server/http/HttpRequestParser.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c <= 32 || c >= 127 ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

HttpRequestParser::State HttpRequestParser::Fail(int status, std::string reason) {
  state_ = State::Error;
  errorStatus_ = status;
  errorReason_ = std::move(reason);
  return state_;
}

HttpRequestParser::State HttpRequestParser::Feed(const char* data, size_t size) {
  if (state_ == State::Error) return state_;
  if (state_ == State::Done) {
    rest_.append(data, size);
    return state_;
  }
  // The blank line may be split between two reads, so the search steps back three bytes, one less
  // than the longest separator: "\r\n\r" followed by "\n" is still found, without rescanning the
  // whole buffer.
  const size_t searchFrom = buffer_.size() >= 3 ? buffer_.size() - 3 : 0;
  buffer_.append(data, size);
  size_t end = buffer_.find("\r\n\r\n", searchFrom);
  size_t sep = 4;
  // A bare line feed ends lines too, as many clients and tools send them.
  size_t lf = buffer_.find("\n\n", searchFrom);
  if (lf != std::string::npos && (end == std::string::npos || lf < end)) {
    end = lf;
    sep = 2;
  }
  if (end == std::string::npos) {
    if (buffer_.size() > maxHead_) return Fail(431, "head larger than " + std::to_string(maxHead_) + " bytes");
    return state_;
  }
  // Repeated here because a head can arrive complete in one read; the cap includes the separator
  // but not body bytes.
  if (end + sep > maxHead_) return Fail(431, "head larger than " + std::to_string(maxHead_) + " bytes");
  rest_ = buffer_.substr(end + sep);
  std::string head = buffer_.substr(0, end);
  buffer_.clear();
  return ParseHead(head);
}

HttpRequestParser::State HttpRequestParser::ParseHead(std::string_view head) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos <= head.size()) {
    size_t nl = head.find('\n', pos);
    std::string_view line = head.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // With the carriage return removed, both line endings parse alike.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  if (lines.empty()) return Fail(400, "empty request");
  std::string_view rl = lines[0];
  size_t s1 = rl.find(' ');
  // Without a first space the second search is skipped, as npos + 1 would wrap to 0 and search
  // from the start.
  size_t s2 = s1 == std::string_view::npos ? s1 : rl.find(' ', s1 + 1);
  if (s1 == std::string_view::npos || s2 == std::string_view::npos || rl.find(' ', s2 + 1) != std::string_view::npos)
    return Fail(400, "bad request line");
  std::string_view method = rl.substr(0, s1), target = rl.substr(s1 + 1, s2 - s1 - 1), version = rl.substr(s2 + 1);
  if (!IsToken(method)) return Fail(400, "bad method");
  if (target.empty() || target[0] != '/') return Fail(400, "bad target");
  for (unsigned char c : target)
    if (c <= 32 || c >= 127) return Fail(400, "bad target");
  if (version.substr(0, 5) != "HTTP/") return Fail(400, "bad version");
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return Fail(505, "unsupported version");
  // Fields are filled as parsing goes on, so a later bad header leaves them set; read them only
  // after Done.
  method_ = std::string(method);
  version_ = std::string(version);
  size_t q = target.find('?');
  path_ = std::string(target.substr(0, q));
  query_ = q == std::string_view::npos ? "" : std::string(target.substr(q + 1));
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    size_t colon = line.find(':');
    // The token check also rejects a space before the colon ("Host : x") and folded lines that
    // begin with a space.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return Fail(400, "bad header line");
    std::string name = Lower(line.substr(0, colon));
    std::string value(Trim(line.substr(colon + 1)));
    for (unsigned char c : value)
      if ((c < 32 && c != '\t') || c == 127) return Fail(400, "control character in a header");
    auto [it, fresh] = headers_.try_emplace(name, value);
    if (!fresh) {
      // An equal repeat is kept once, since joining to "5, 5" would fail the digit check below.
      // The comparison is textual, so "5" and "05" conflict.
      if (name == "content-length" && it->second != value) return Fail(400, "conflicting lengths");
      if (name != "content-length") it->second += ", " + value;
    }
  }
  if (auto it = headers_.find("transfer-encoding"); it != headers_.end()) {
    // Anything but identity is chunked in the end; the server takes only sized bodies.
    if (Lower(it->second) != "identity") chunked_ = true;
  }
  if (auto it = headers_.find("content-length"); it != headers_.end()) {
    const std::string& v = it->second;
    // At most 15 digits keeps the value far inside the range of stoll, which would otherwise
    // throw.
    if (v.empty() || v.size() > 15 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return Fail(400, "bad content length");
    contentLength_ = std::stoll(v);
  }
  if (auto it = headers_.find("expect"); it != headers_.end()) expectContinue_ = Lower(it->second) == "100-continue";
  state_ = State::Done;
  return state_;
}

std::string HttpRequestParser::UrlDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      // "%20" gives 2 * 16 + 0 = 32, a space. An incomplete or non-hex escape such as "%2" or
      // "%zz" fails the test above and is copied literally.
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::map<std::string, std::string> HttpRequestParser::ParseForm(std::string_view body) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t amp = body.find('&', pos);
    std::string_view pair = body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      // The pair is split before decoding, so an encoded "%26" or "%3D" stays part of its key or
      // value. Without '=', eq is npos and the whole pair becomes the key, with an empty value.
      std::string key = UrlDecode(pair.substr(0, eq));
      std::string value = eq == std::string_view::npos ? "" : UrlDecode(pair.substr(eq + 1));
      out[key] = std::move(value);
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return out;
}
