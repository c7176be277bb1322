// Fuzz target: the key:value text of the version-check answer, as the address lookup reads
// it. Every key and value it hands back is a non-empty piece of one line, keys stop at the
// first colon, and the address found is the value stored under "svr".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Log.h"
#include "net/CmdCommon.h"
#include "net/KvText.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    Log::SetEcho(false);
    return true;
  }();
  (void)quiet;
  std::string text(reinterpret_cast<const char*>(data), size);
  auto values = KvText::Parse(text);
  for (const auto& [key, value] : values) {
    Check(!key.empty() && !value.empty());
    Check(key.find(':') == std::string::npos);
    Check(key.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
    Check(text.find(key + ":" + value) != std::string::npos);
  }
  auto svr = CmdCommon::HandleIp(text);
  auto found = values.find("svr");
  Check(svr.has_value() == (found != values.end()));
  if (svr) Check(*svr == found->second);
  return 0;
}
