/*
 * Sends one HTTP GET and lets the answer decide whether the login goes on. Check returns at once;
 * its callback hands the body to HandleText, whose three results choose the path: none stops, true
 * opens the update box, false runs onFinish. The caller hears nothing on the paths that stop.
 */
#include "session/VersionChecker.h"

#include <chrono>

#include <fmt/format.h>

#include "base/Log.h"
#include "engine/platform/Browser.h"
#include "engine/platform/HttpClient.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Time.h"
#include "net/CmdCommon.h"
#include "net/KvText.h"
#include "session/ConfigSettings.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"

std::optional<bool> VersionChecker::HandleText(const std::string& updateStr, std::string& info, std::string& url) {
  auto values = KvText::Parse(updateStr);
  // All three keys are tested before either output is written, so a failed parse leaves info and
  // url as they were.
  for (const char* key : {"ver", "info", "url"}) {
    if (values.find(key) == values.end()) {
      Log::Err("check version err: no {0}", key);
      return std::nullopt;
    }
  }
  info = values["info"];
  url = values["url"];
  // A plain inequality with no ordering: a server "ver" lower than this client's also gives true.
  return values["ver"] != ConfigSettings::VERSION;
}

void VersionChecker::Check(std::function<void()> onFinish) {
  HttpClient* http = HttpClient::Shared();
  if (!http) {
    Log::Err("check version err: {0}", "no HTTP client");
    return;
  }
  HttpClient::Options limits;
  limits.connectTimeout = std::chrono::milliseconds(CmdCommon::kLookupConnectMs);
  limits.totalTimeout = std::chrono::milliseconds(CmdCommon::kLookupTotalMs);
  limits.maxAnswerBytes = CmdCommon::kLookupMaxBytes;
  Handle<VersionChecker> self(this);
  // The time makes each request's URL differ, so a cache keyed by URL does not answer with an old
  // text; 12.5 is sent as "?12.500".
  http->Get(fmt::format("{0}?{1:.3f}", ConfigSettings::VERSION_CHECK_URL, Time::time()), limits,
            [self, onFinish = std::move(onFinish)](const HttpResult& r) {
              if (!self) return;  // the login view is gone
              if (!r.ok) {
                Log::Err("check version err: {0}", r.error);
                return;
              }
              std::string info, url;
              std::optional<bool> update = HandleText(r.text, info, url);
              if (!update) return;
              if (*update) {
                if (UIMsgbox* box = UIMgr::instance().OpenUI<UIMsgbox>()) {
                  // url is captured by copy because the local string is gone by the time OK is
                  // pressed.
                  box->Set(
                      info,
                      [url] {
                        // The browser refuses anything but http(s) and any control character.
                        if (Browser* browser = Browser::Shared()) browser->OpenURL(url);
                      },
                      nullptr, "");
                }
                return;
              }
              if (onFinish) onFinish();
            });
}
