/*
 * Sends a report in two web requests: a GET asks the report service for an address, then a form
 * with the text is posted there. SendReport starts a routine on the application root, and its step
 * polls for each answer without blocking.
 */
#include "session/CmdReport.h"

#include <memory>

#include "base/Log.h"
#include "engine/platform/HttpClient.h"
#include "engine/scene/Routines.h"
#include "session/ConfigSettings.h"
#include "session/GameMain.h"
#include "session/StringTable.h"
#include "session/UserMgr.h"
#include "ui/UIToast.h"

void CmdReport::SendReport(const std::string& reportText) {
  GameMain* root = GameMain::instance();
  if (!root) {
    Log::Err("report: {0}", "no application root");
    return;
  }
  Routines::Start(root, Step(reportText));
}

// Line breaks are dropped wherever they stand, so an address ending in a newline passes; a space
// or other control character left inside refuses it.
std::optional<std::string> CmdReport::PostAddress(const std::string& answer) {
  std::string url;
  url.reserve(answer.size());
  for (char c : answer)
    if (c != '\n' && c != '\r') url += c;
  if (!HttpClient::IsWebUrl(url)) return std::nullopt;
  for (char c : url) {
    // Compared as unsigned, since a signed char above 0x7F would be negative and count as a
    // control character.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return std::nullopt;
  }
  return url;
}

// The returned step gives true to be called again and false when the report is over.
std::function<bool()> CmdReport::Step(std::string reportText) {
  struct State {
    std::string text;
    int stage = 0;  // 0: ask, 1: waiting for the address, 2: waiting for the post
    // Shared with the HTTP callbacks, so a late answer still has somewhere to go after the routine
    // has ended.
    std::shared_ptr<std::optional<HttpResult>> answer = std::make_shared<std::optional<HttpResult>>();
  };
  auto state = std::make_shared<State>();
  state->text = std::move(reportText);
  return [state]() -> bool {
    HttpClient* http = HttpClient::Shared();
    if (!http) {
      Log::Err("report: {0}", "no HTTP client");
      return false;
    }
    switch (state->stage) {
      case 0:
        state->stage = 1;
        http->Get(ConfigSettings::REPORT_URL, [answer = state->answer](const HttpResult& r) { *answer = r; });
        return true;
      case 1: {
        if (!state->answer->has_value()) return true;
        const HttpResult r = **state->answer;
        if (!r.ok) return false;  // no report service: the report ends silently
        std::optional<std::string> to = PostAddress(r.text);
        if (!to) {
          Log::Err("report: {0}", "the report service answered with no web address; the report is dropped");
          return false;
        }
        HttpClient::Fields form{{"info", state->text}, {"ver", ConfigSettings::VERSION}};
        if (const User* self = UserMgr::instance().userSelf.get()) form.emplace_back("usr", self->name);
        // Emptied before the post, or the next stage would take the address answer for the post's.
        state->answer->reset();
        state->stage = 2;
        http->Post(*to, form, [answer = state->answer](const HttpResult& res) { *answer = res; });
        return true;
      }
      default:
        if (!state->answer->has_value()) return true;
        // What the form's page says is not examined; that it was taken is told.
        if ((*state->answer)->ok) UIToast::Show(StringTable::Get("ReportSent"));
        return false;
    }
  };
}
