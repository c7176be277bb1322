/*
 * Forwards calls from game code to the bus, the clock, the ping probe and the current NetMgr, and
 * holds the routine that connects to the lobby. Conn starts that routine on the NetMgr. Given an
 * address, its first step goes straight to the connect; otherwise it sends an HTTP lookup, polls
 * for the answer on later steps and then connects. A failed lookup goes out on the bus as
 * CONNECT_FAIL.
 */
#include "net/CmdCommon.h"

#include <memory>

#include <fmt/format.h>

#include "base/Log.h"
#include "engine/platform/Clock.h"
#include "engine/platform/HttpClient.h"
#include "engine/scene/Routines.h"
#include "engine/scene/Time.h"
#include "net/ConnectFailure.h"
#include "net/KvText.h"
#include "net/NetMgr.h"
#include "net/PingProbe.h"
#include "net/PktText.h"

void CmdCommon::ListenPkt(PKT_TYPE type, void (*fn)(const JMsg::Bytes&)) { JMsg::instance().ListenPktMsg(type, fn); }

void CmdCommon::ListenPkt(PKT_TYPE type, MsgToken token, JMsg::PktCallback f) {
  JMsg::instance().ListenPktMsg(type, token, std::move(f));
}

// A request made while there is no NetMgr is lost, not queued for a later connection.
void CmdCommon::SendPkt(PKT_TYPE type, const google::protobuf::Message& msg) {
  NetMgr* net = NetMgr::Current();
  if (!net) {
    Log::Err("Send pkg:{0} dropped: no lobby connection", PktText::TypeName(type));
    return;
  }
  net->Send(type, msg);
}

void CmdCommon::Conn(const std::string& ip) {
  NetMgr* net = NetMgr::Current();
  if (!net) {
    Log::Err("conn:{0} no lobby connection component", ip);
    return;
  }
  Routines::Start(net, StartConn(ip));
}

namespace {

// The routine runs on the main thread: the failure goes to the bus at once.
void TellFailure(const ConnectFailure& failure) { JMsg::instance().SendMsg(SOCKET_EVENT::CONNECT_FAIL, failure); }

}  // namespace

std::function<bool()> CmdCommon::StartConn(std::string ip) {
  struct State {
    std::string ip;
    std::string url;
    bool asked = false;
    // Allocated apart from State so that the HTTP handler can own just this slot: a reply that
    // comes after the routine has ended still has a valid place to write.
    std::shared_ptr<std::optional<HttpResult>> answer = std::make_shared<std::optional<HttpResult>>();
  };
  auto state = std::make_shared<State>();
  state->ip = std::move(ip);

  // The state is shared, so copies of this function continue the same lookup. NetMgr is fetched
  // anew on each step because it may be gone by a later one.
  return [state]() -> bool {
    NetMgr* net = NetMgr::Current();
    if (!net) {
      Log::Err("conn:{0} no lobby connection component", state->ip);
      return false;
    }
    const NetHooks& hooks = net->hooks();
    if (state->ip.empty()) {
      if (!state->asked) {
        state->asked = true;
        HttpClient* http = HttpClient::Shared();
        std::string url = hooks.versionCheckUrl ? hooks.versionCheckUrl() : std::string();
        if (!http || url.empty()) {
          // When both are missing, the HTTP client is the reason given.
          std::string why = http ? "no version-check URL" : "no HTTP client";
          Log::Err("parse ip err 0 ({0})", why);
          TellFailure({"LookupErr", url, why});
          return false;
        }
        // The running time in the query keeps caches from answering.
        HttpClient::Options limits;
        limits.connectTimeout = std::chrono::milliseconds(kLookupConnectMs);
        limits.totalTimeout = std::chrono::milliseconds(kLookupTotalMs);
        limits.maxAnswerBytes = kLookupMaxBytes;
        // Kept without the query, so that a failure names the plain URL; the request itself ends
        // in "?12.500" at time 12.5.
        state->url = url;
        http->Get(fmt::format("{0}?{1:.3f}", url, Time::time()), limits,
                  [answer = state->answer](const HttpResult& r) { *answer = r; });
        return true;
      }
      if (!state->answer->has_value()) return true;  // still waiting
      const HttpResult& r = **state->answer;
      if (!r.ok) {
        Log::Err("parse ip err 0 ({0})", r.error);
        TellFailure({"LookupErr", state->url, r.error});
        return false;
      }
      std::optional<std::string> svr = HandleIp(r.text);
      if (!svr) {
        Log::Err("parse ip err 1");
        TellFailure({"LookupAnswerErr", state->url, "no svr line"});
        return false;
      }
      state->ip = *svr;
    }
    if (hooks.setServerAddr) hooks.setServerAddr(state->ip);
    if (!hooks.gameSvrPort) {
      Log::Err("conn:{0} no lobby port setting", state->ip);
      return false;
    }
    // The routine ends here without waiting for the outcome: false means done, not failed.
    net->Conn(state->ip, hooks.gameSvrPort());
    return false;
  };
}

std::optional<std::string> CmdCommon::HandleIp(const std::string& updateStr) {
  auto values = KvText::Parse(updateStr);
  auto found = values.find("svr");
  if (found == values.end()) return std::nullopt;
  // Returned as a copy, since the parsed map ends with this call.
  return found->second;
}

uint32_t CmdCommon::GetUnixTime() { return Clock::UnixTime(); }

void CmdCommon::Ping(const std::string& addr, int port, std::function<void(float)> callback) {
  PingProbe::Start(addr, port, std::move(callback));
}
