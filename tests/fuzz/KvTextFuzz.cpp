// Fuzz target: the key:value text of the version-check answer, as its two readers read it:
// the address lookup and the version check. Every key and value handed back is a non-empty
// piece of one line, keys stop at the first colon, the address found is the value stored
// under "svr", and the version check decides only when "ver", "info" and "url" are there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Log.h"
#include "net/CmdCommon.h"
#include "net/KvText.h"
#include "session/VersionChecker.h"
#include "tests/fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    Log::SetEcho(false);
    return true;
  }();
  (void)quiet;
  std::string text(reinterpret_cast<const char*>(data), size);
  auto values = KvText::Parse(text);
  for (const auto& [key, value] : values) {
    FuzzInputs::Check(!key.empty() && !value.empty());
    FuzzInputs::Check(key.find(':') == std::string::npos);
    FuzzInputs::Check(key.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
    FuzzInputs::Check(text.find(key + ":" + value) != std::string::npos);
  }
  auto svr = CmdCommon::HandleIp(text);
  auto found = values.find("svr");
  FuzzInputs::Check(svr.has_value() == (found != values.end()));
  if (svr) FuzzInputs::Check(*svr == found->second);

  std::string info, url;
  auto update = VersionChecker::HandleText(text, info, url);
  bool complete = values.count("ver") && values.count("info") && values.count("url");
  FuzzInputs::Check(update.has_value() == complete);
  if (update)
    FuzzInputs::Check(info == values["info"] && url == values["url"] && *update == (values["ver"] != "0.0.4"));
  return 0;
}
