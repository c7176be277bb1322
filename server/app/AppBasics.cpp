#include "server/app/AppBasics.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>

int64_t AppBasics::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t AppBasics::UnixTime() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

Log::Level AppBasics::ParseLevel(const std::string& s) {
  if (s == "debug") return Log::Level::Debug;
  if (s == "warn") return Log::Level::Warning;
  if (s == "error") return Log::Level::Error;
  return Log::Level::Log;
}

void AppBasics::RaiseDescriptorLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
}

bool AppBasics::WriteReadyFile(const std::string& path, const nlohmann::json& ports, std::string& error) {
  if (path.empty()) return true;
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << ports.dump() << "\n";
    if (!out) {
      error = "cannot write the ready file " + path;
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot write the ready file " + path;
    return false;
  }
  return true;
}

void AppBasics::RunLogged(asio::io_context& ctx, const char* component) {
  for (;;) {
    try {
      ctx.run();
      return;
    } catch (const std::exception& e) {
      Log::ErrorAt(component, 0, "a handler failed: {}", e.what());
    }
  }
}
