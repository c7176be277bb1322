// Fuzz target: the server's --config file. The bytes are read as the file would be (JSON,
// then laid over the defaults and range-checked); a file that is accepted must print back as
// a configuration that is accepted again and gives the same settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Log.h"
#include "server/common/ServerConfig.h"
#include "tests/fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    Log::SetEcho(false);
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto file = nlohmann::json::parse(text, nullptr, false);
  if (file.is_discarded()) return 0;
  ServerConfig config;
  std::string error;
  if (!config.Apply(file, error)) {
    FuzzInputs::Check(!error.empty());
    return 0;
  }
  if (!config.Resolve(error)) {
    FuzzInputs::Check(!error.empty());
    return 0;
  }
  const std::string dumped = config.Dump();
  auto back = nlohmann::json::parse(dumped, nullptr, false);
  FuzzInputs::Check(!back.is_discarded());
  ServerConfig again;
  FuzzInputs::Check(again.Apply(back, error) && again.Resolve(error));
  FuzzInputs::Check(again.Dump() == dumped);
  return 0;
}
