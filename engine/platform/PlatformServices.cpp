#include "engine/platform/PlatformServices.h"

#include "base/Log.h"
#include "engine/scene/FrameLoop.h"
#include "engine/sdl/SdlPads.h"

LogSink PlatformServices::LogSinkToLog() {
  // The line is passed as an argument, so braces in it are not read as format fields.
  return [](const std::string& line) { Log::Info("{0}", line); };
}

PlatformServices::PlatformServices(const DataDirs& dirs, bool headless) {
  LogSink log = LogSinkToLog();
  auto poster = [](std::function<void()> work) { FrameLoop::Post(std::move(work)); };
  Settings::instance().Open(dirs.configDir() + "/settings.json", log);
  // The user's pad mappings live beside the settings; the binding view adds to them.
  SdlPads::SetUserMappingFile(dirs.configDir() + "/gamecontrollerdb.txt");
  httpClient = std::make_unique<HttpClient>(poster, log);
  credentials = std::make_unique<CredentialStore>(poster, log);
  webBrowser = std::make_unique<Browser>(headless, log);
  HttpClient::SetShared(httpClient.get());
  CredentialStore::SetShared(credentials.get());
  Browser::SetShared(webBrowser.get());
}

PlatformServices::~PlatformServices() {
  HttpClient::SetShared(nullptr);
  CredentialStore::SetShared(nullptr);
  Browser::SetShared(nullptr);
  SdlPads::SetUserMappingFile("");
  // Members go in reverse order: the browser, then the keyring worker, then HTTP.
}
