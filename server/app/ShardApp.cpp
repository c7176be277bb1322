/*
 * Runs a relay that a front drives through the agent, with a main context for HTTP, signals and
 * the Agones steps and a relay context for the relay and the agent. The relay has to listen before
 * the agent can be made, because the agent advertises the relay's port; its events go through a
 * small forwarder that gets its target afterwards. A stop signal starts a drain, and finish runs
 * on the main context once the agent reports the last room ended. Run then joins the relay side
 * and removes the ready file.
 */
#include "server/app/ShardApp.h"

#include <chrono>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "base/Log.h"
#include "net/wire/WireDefaults.h"
#include "server/app/AppBasics.h"
#include "server/app/ContextThread.h"
#include "server/app/DataDirLock.h"
#include "server/app/LoopWatch.h"
#include "server/http/HttpServer.h"
#include "server/http/ReportStore.h"
#include "server/relay/MatchRecorder.h"
#include "server/relay/RelayServer.h"
#include "server/shard/AgonesSdk.h"
#include "server/shard/ShardAgent.h"

namespace {
constexpr const char* kComp = "server";
}  // namespace

std::string ShardApp::Advertise(uint16_t relayPort) const {
  // Taken as it stands, port included: relayPort is not appended to a configured address.
  if (!config_.relay.advertise.empty()) return config_.relay.advertise;
  std::string host = config_.bind;
  if (host == "0.0.0.0" || host == "::") {
    // The zeroed buffer and the length one short of its size keep the name terminated even if
    // gethostname cuts it off.
    char buf[256] = {};
    // A host with no usable name falls back to loopback, which only a front on the same machine
    // can reach.
    host = gethostname(buf, sizeof buf - 1) == 0 && buf[0] != '\0' ? buf : "127.0.0.1";
  }
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host + ":" + std::to_string(relayPort);
}

int ShardApp::Run() {
  DataDirLock lock;
  if (const int status = AppBasics::Prepare(config_, lock)) return status;
  std::string error;
  const std::string dir = config_.dataDir;
  ReportStore reports(dir + "/reports.jsonl", config_.http.maxReportFile);
  MatchRecorder recorder(dir + "/matches");

  asio::io_context mainCtx, relayCtx;
  auto relayWork = asio::make_work_guard(relayCtx);
  // The advertised address needs the relay's port: the agent is made once it listens.
  std::unique_ptr<ShardAgent> agent;
  // Lets the relay be built before the agent exists. The target is null until then and is not
  // checked, so it must be set before a room can report anything.
  struct Forward : IRelayEvents {
    ShardAgent* to = nullptr;
    void OnSlotAdmitted(uint32_t uid, int32_t slot) override { to->OnSlotAdmitted(uid, slot); }
    void OnSlotLost(const jproto::BattleLostConnOperate& op) override { to->OnSlotLost(op); }
    void OnRelayTimeOut(const jproto::RelayTimeOutOperate& op) override { to->OnRelayTimeOut(op); }
    void OnFramesSent(uint32_t uid, int32_t n) override { to->OnFramesSent(uid, n); }
  } events;
  RelayServer relay(relayCtx, config_.relay, &events, &recorder, AppBasics::SteadyMs);
  HttpServer http(
      mainCtx, config_.bind, config_.http, reports, [] { return HttpServer::Status{}; }, AppBasics::SteadyMs,
      [] { return static_cast<int64_t>(AppBasics::UnixTime()); });
  LoopWatch loops(AppBasics::SteadyMs);
  loops.Watch(mainCtx, "main");
  // Every relay event loop: one wedged loop stalls its rooms however well the others run.
  for (int i = 0; i < relay.LoopCount(); ++i)
    loops.Watch(relay.LoopContext(i), relay.LoopCount() == 1 ? std::string("relay") : "relay " + std::to_string(i));
  // These pages are answered on the main context, which starts to run only after the agent is
  // made, so agent is not null here though the lambda is set earlier.
  http.SetExtraPages([&](const std::string& path) -> std::optional<HttpServer::Page> {
    if (path == "/healthz") {
      // Answered from the main loop itself: if that one is wedged, no answer comes and the
      // caller's own timeout has to tell.
      const std::string stalled = loops.Stalled();
      if (stalled.empty()) return HttpServer::Page{200, "ok\n"};
      return HttpServer::Page{503, "stalled: " + stalled + "\n"};
    }
    // Apart from /healthz, because a shard that is draining or has lost its front still works and
    // should get no new rooms, but need not be restarted.
    if (path == "/readyz") {
      if (!agent->Registered()) return HttpServer::Page{503, "not registered with the front\n"};
      if (agent->DrainingNow()) return HttpServer::Page{503, "draining\n"};
      return HttpServer::Page{200, "ready\n"};
    }
    if (path == "/status") {
      nlohmann::json perLoop = nlohmann::json::array();
      const std::vector<int> rooms = relay.LoopRooms();
      const std::vector<int> cpu = agent->LoopCpuPermille();
      // The two lists come from different objects and may differ in length; a loop with no CPU
      // figure yet shows 0.
      for (size_t i = 0; i < rooms.size(); ++i)
        perLoop.push_back({{"rooms", rooms[i]}, {"cpu_permille", i < cpu.size() ? cpu[i] : 0}});
      nlohmann::json j = {{"registered", agent->Registered()},
                          {"draining", agent->DrainingNow()},
                          {"rooms", agent->Rooms()},
                          {"loops", perLoop}};
      return HttpServer::Page{200, j.dump() + "\n", "application/json"};
    }
    // Leaves other paths to the HTTP server.
    return std::nullopt;
  });

  uint16_t relayPort = 0, httpPort = 0;
  try {
    relayPort = relay.Listen();
    httpPort = http.Listen();
  } catch (const std::system_error& e) {
    Log::ErrorAt(kComp, 0, "cannot listen on {}: {}", config_.bind, e.what());
    relay.StopLoops();  // before the health timers on its loops go
    return 1;
  }
  agent = std::make_unique<ShardAgent>(relayCtx, config_, Advertise(relayPort));
  // The target is set before Start, since from then on the front can open rooms whose events come
  // through here.
  events.to = agent.get();
  agent->Start(&relay);

  ContextThread relayThread(relayCtx, "relay");
  Log::InfoAt(kComp, 0, "boxparty-server {} shard on {}: relay {} (advertised as {}), http {}; front {}",
              WireDefaults::kVersion, config_.bind, relayPort, Advertise(relayPort), httpPort, config_.front);
  if (!AppBasics::WriteReadyFile(config_.readyFile, {{"relay", relayPort}, {"http", httpPort}, {"pid", ::getpid()}},
                                 error))
    Log::ErrorAt(kComp, 0, "{}", error);

  // With Agones about: ready once registered, health every 2 s, allocated while it has rooms,
  // ready again when empty, shut down after a drain.
  AgonesSdk agones;
  asio::steady_timer agonesTimer(mainCtx);
  bool agonesReady = false, agonesAllocated = false;
  int agonesTicks = 0;
  // Looks at the agent's state twice a second and reports only changes to Agones. A room that
  // opens and ends between two steps is therefore not reported as allocated.
  std::function<void()> agonesStep = [&] {
    // Left out while draining, so a shard that runs empty on its way out does not offer itself as
    // ready again.
    if (agent->Registered() && !agent->DrainingNow()) {
      if (!agonesReady) agones.Ready();
      agonesReady = true;
      if (agent->Rooms() > 0 && !agonesAllocated) {
        agones.Allocate();
        agonesAllocated = true;
      } else if (agent->Rooms() == 0 && agonesAllocated) {
        agones.Ready();
        agonesAllocated = false;
      }
    }
    // The count is tested before it grows, so steps 0, 4 and 8 send health: at once, then every 4
    // x 500 ms. It stands outside the block above so that health also goes out before registration
    // and during a drain.
    if (agonesTicks++ % 4 == 0) agones.Health();
    agonesTimer.expires_after(std::chrono::milliseconds(500));
    agonesTimer.async_wait([&](const asio::error_code& ec) {
      // The cancel in finish arrives as an error and ends the chain.
      if (!ec) agonesStep();
    });
  };
  if (agones.Enabled()) agonesStep();

  asio::signal_set signals(mainCtx, SIGINT, SIGTERM);
  // Must run on the main context, whose timer and HTTP server it stops. The agent is stopped
  // before the relay it drives.
  std::function<void()> finish = [&] {
    agonesTimer.cancel();
    agones.Shutdown();
    http.Stop();
    agent->Stop();
    relay.Stop();
    relayWork.reset();
    // Posted, not called directly, so handlers already queued on the relay context run first.
    asio::post(relayCtx, [&relayCtx] { relayCtx.stop(); });
    mainCtx.stop();
  };
  AppBasics::OnStopSignals(signals, [&](int sig) {
    Log::InfoAt(kComp, 0, "drain on signal {}", sig);
    agent->Drain([&] {
      // The agent works on the relay context, so its callback only hands the ending over to the
      // main one.
      asio::post(mainCtx, [&] {
        Log::InfoAt(kComp, 0, "drained: every room has ended");
        finish();
      });
    });
  });

  AppBasics::RunLogged(mainCtx, "server");
  relayThread.Stop();
  relay.StopLoops();
  // Shutdown was asked for just before the main context stopped, so the request gets a bounded
  // time to go out before the process exits.
  agones.Flush(2000);
  if (!config_.readyFile.empty()) ::unlink(config_.readyFile.c_str());
  Log::InfoAt(kComp, 0, "stopped");
  return 0;
}
