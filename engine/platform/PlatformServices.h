#pragma once
// The platform services of one run of the program, set up together: the settings (opened
// from the config folder), the credential store, the HTTP client and the browser. Their
// answers come back through the frame loop's main-thread queue, their lines go to the
// engine log, and while this object lives each is the shared instance game code reaches
// (Settings::instance(), CredentialStore::Shared(), HttpClient::Shared(), Browser::Shared()).
// The pads' user mapping file (gamecontrollerdb.txt) is the one in the same config folder.
//
// Make it after the engine and destroy it before: its worker threads are joined here, so
// no answer is posted to an engine that is gone.
#include <memory>

#include "engine/platform/Browser.h"
#include "engine/platform/CredentialStore.h"
#include "engine/platform/DataDirs.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Settings.h"

class PlatformServices {
 public:
  // `headless`: pages are only logged, never opened.
  PlatformServices(const DataDirs& dirs, bool headless);
  ~PlatformServices();
  PlatformServices(const PlatformServices&) = delete;
  PlatformServices& operator=(const PlatformServices&) = delete;

  // The sink every service reports through: the program's Log.
  static LogSink LogSinkToLog();

  // Asks the keyring once, bounded; meant for start-up, before the first frame.
  bool ProbeCredentials() { return credentials->Probe(); }

  Settings& settings() { return Settings::instance(); }
  HttpClient& http() { return *httpClient; }
  CredentialStore& credentialStore() { return *credentials; }
  Browser& browser() { return *webBrowser; }

 private:
  std::unique_ptr<HttpClient> httpClient;
  std::unique_ptr<CredentialStore> credentials;
  std::unique_ptr<Browser> webBrowser;
};
