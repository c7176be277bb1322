#include "match/GameMono.h"

#include <utility>

#include "base/Log.h"
#include "bus/JMsg.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/platform/Settings.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Time.h"
#include "match/CameraUpt.h"
#include "match/IMatchSession.h"
#include "match/LocalInput.h"
#include "match/PadRumble.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "players/PlayerBox.h"
#include "relay/Relay.h"
#include "sim/Config.h"
#include "sim/StepOutputDispatcher.h"
#include "sim/World.h"
#include "sim/WorldContext.h"
#include "sim/WorldDigest.h"
#include "sim/level/LevelLoader.h"
#include "view/JRender.h"
#include "view/ViewSound.h"

namespace {
// Written on the main thread only; the world thread never reads it (it reaches the host
// through its IMatchHost reference).
GameMono* current = nullptr;

constexpr int kPlayerCountMax = 255;  // the relay's slot byte names slots 0 ... 255

std::function<void(World&)>& AfterStepHook() {
  static std::function<void(World&)> hook;
  return hook;
}

std::function<std::unique_ptr<IRelaySocket>(bool)>& SocketFactory() {
  static std::function<std::unique_ptr<IRelaySocket>(bool)> factory;
  return factory;
}
}  // namespace

void GameMono::SetRelaySocketFactory(std::function<std::unique_ptr<IRelaySocket>(bool isDebug)> factory) {
  SocketFactory() = std::move(factory);
}

void GameMono::SetAfterStepHook(std::function<void(World&)> hook) { AfterStepHook() = std::move(hook); }

GameMono* GameMono::instance() { return current; }

jproto::RoomInfoNotify GameMono::DebugRoom() {
  jproto::RoomInfoNotify room;
  room.set_randidx(1);
  room.set_ival1(20);
  room.set_ival2(30);
  room.set_matchtimemax(120);
  room.set_playercount(2);
  return room;
}

GameMono::GameMono() {
  current = this;
  SetCurrent(this);
}

GameMono::~GameMono() {
  OnDestroy();
  if (current == this) current = nullptr;
  if (IMatchView::Current() == this) SetCurrent(nullptr);
}

void GameMono::Set(const std::string&, int, const Bytes& authBytes_) {
  // The relay address and port always come from the settings; the room flow passes the same.
  authBytes = authBytes_;
}

void GameMono::Start() {
  IMatchSession* session = IMatchSession::Current();
  if (!session) {
    Log::Err("GameMono: no session to play the match in");
    return;
  }
  JMsg& bus = JMsg::instance();
  bus.ListenMsg(SOCKET_EVENT::RELAY_SOCKET_ERR, this, &GameMono::OnRelaySocketErr);
  bus.ListenMsg(GameEvent::GAME_OVER, this, &GameMono::OnGameOver);
  bus.ListenMsg(GameEvent::PLAYER_ENTER, this, &GameMono::BindCamera);
  bus.ListenMsg(PKT_TYPE::OutOfSyncNotify, this, &GameMono::OnOutOfSync);
  listening = true;
  // Bindings edited since the last match (the controls view) are in the settings.
  LocalInput::instance().Load(Settings::instance());

  if (!isDebug()) playerCount = session->Room().playercount();
  std::optional<LevelData> level = CheckRoom();
  if (!level) return;

  session->OpenScore(*this);
  InitWorld(*level);
  InitSocket();
  // Rumbles for the local player, beside the host (after it in the update order).
  object()->AddComponent<PadRumble>()->host = this;
  isReady = true;
}

std::optional<LevelData> GameMono::CheckRoom() {
  IMatchSession& session = *IMatchSession::Current();  // Start checked it
  // The debug room is the room manager's too, as the rest of the match reads it from there.
  if (isDebug()) session.Room() = DebugRoom();
  roomInfo = session.Room();
  if (isDebug()) playerCount = roomInfo.playercount();
  if (playerCount < 1 || playerCount > kPlayerCountMax) {
    Log::Err("GameMono: room player count {0} is outside 1...{1}", playerCount, kPlayerCountMax);
    Fail("RoomPlayerCountErr", playerCount);
    return std::nullopt;
  }
  int stageId = isDebug() ? debugStageId : roomInfo.stageid();
  std::string path = "stage/stage_" + std::to_string(stageId);
  std::filesystem::path file = Resources::FileFor(path, ".json");
  std::optional<LevelData> level = file.empty() ? std::nullopt : LevelLoader::Load(file.string());
  if (!level) {
    Log::Err("GameMono: level {0} cannot be loaded", path);
    Fail("StageLoadErr", stageId);
    return std::nullopt;
  }
  return level;
}

void GameMono::Fail(const std::string& key, int arg) {
  IMatchSession& session = *IMatchSession::Current();  // Start checked it
  // Back to where the match was entered from: the test scene's caller in debug mode.
  const char* scene = isDebug() ? "LoginScene" : "MainScene";
  session.ShowMessage(key, arg, [scene] { SceneManager::LoadScene(scene); });
}

void GameMono::InitWorld(const LevelData& level) {
  auto bridge = std::make_unique<JRender>();
  render = bridge.get();
  // The process-wide bus and attack records, as every match uses them (the world resets the
  // records to their initial values).
  w = std::make_unique<World>(roomInfo, *this, WorldContext::Process(), std::move(bridge));
  stageConfig = level.stageConfig;
  for (const JStone& stone : level.stones) w->AddStaticBox(stone);
  for (int id = 0; id < playerCount; ++id) w->AddPlayerBox(id);
  // A local match has no lobby to report to.
  digestInterval = isDebug() ? 0 : roomInfo.digestinterval();
  if (digestInterval < 0) digestInterval = 0;
  PostOutputs();
}

void GameMono::InitSocket() {
  IMatchSession& session = *IMatchSession::Current();  // Start checked it
  RelayHooks hooks;
  hooks.addAction = [this](std::function<void()> a) { AddAction(std::move(a)); };
  // The root's poster is taken now, on the main thread (the relay's threads must not make a
  // root); it stays safe to call should the root go first.
  hooks.pushMainThreadFunc = session.Poster();
  hooks.ignoreSync = [this] { return isDebug(); };
  hooks.isPlayer2 = [this] { return isPlayer2(); };
  // A frame that arrives wakes the frame loop, whose next frame polls for it (Update).
  hooks.onArrival = [] { FrameLoop::Wake(); };
  auto r = std::make_unique<Relay>(isDebug(), std::move(hooks));
  if (auto& factory = SocketFactory()) {
    bool debug = isDebug();
    r->SetSocketFactory([factory, debug](const std::string&, int, const Bytes&) { return factory(debug); });
  }
  r->SerIdChangeCallback([this](int id) { OnIdChange(id); });
  r->Init(
      session.RelayAddress(), session.RelayPort(), playerPkgSize, playerCount, [this](Bytes frame) { Upt(frame); },
      authBytes);
  relay = std::move(r);
}

bool GameMono::IsSync() const { return relay && relay->IsSync(); }

void GameMono::AddAction(std::function<void()> action) { actionQueue.Post(std::move(action)); }

void GameMono::RunActions() { actionQueue.Drain(); }

void GameMono::PostOutputs() {
  // A catch-up run steps moments already past: its sounds are not to be heard when its
  // queued work runs after it.
  const bool past = IsSync();
  for (StepOutput& o : w->outputs.Take()) {
    if (past && o.kind == StepOutput::Kind::Sound) continue;
    auto one = std::make_shared<std::vector<StepOutput>>();
    one->push_back(std::move(o));
    actionQueue.Post([this, one] { StepOutputDispatcher::Dispatch(std::move(*one), *this); });
  }
}

void GameMono::FixedUpdate() {
  if (relay && !relay->IsSync()) relay->Update();
}

void GameMono::Update() {
  if (!isReady) return;
  if (rejoining) UpdateRejoin();
  // Escape: the match's small menu, unless a dialog or the chat line takes the key.
  if (Input::GetKeyDown(KeyCode::Escape) && !isOver) OpenPauseMenu();
  // Polled every rendered frame as well as at every fixed step, so that a frame is stepped
  // as soon as the loop wakes for it rather than at the next fixed step. One poll still
  // steps at most one frame, and catch-up starts on the same counts.
  if (relay && !relay->IsSync()) relay->Update();
  if (IsSync()) {
    syncBacklog = true;
    return;
  }
  RunActions();
  // The first view pass after a catch-up run replays the work the run queued at once: what
  // happened then is past, and not to be heard now.
  ViewSound::muted = syncBacklog;
  syncBacklog = false;
  w->render->OpUpdate();
  w->render->RenderUpdate();
  ViewSound::muted = false;
  // Boxes dropped by the world were kept for their views, which have now let go.
  w->ReleaseRetired();
  HandleInput();
}

void GameMono::Upt(const Bytes& frame) {
  // On the stepping thread: the main thread during a poll, the relay's worker during a
  // catch-up run. Nothing leaves it but queued work.
  HandleRecvData(frame);
  w->Update(Config::GAME_STEP_TIME);
  // Every client steps the same world: this line, at the same steps, reads the same on each
  // (a client that rejoined included) and as `replay --digest` of the recorded match.
  if (w->updateIdx % kWorldLogSteps == 0)
    Log::Info("world digest {0} {1:016x}", w->updateIdx, WorldDigest::Compute(*w).digest);
  if (auto& hook = AfterStepHook()) hook(*w);
  if (digestInterval > 0 && w->updateIdx % digestInterval == 0) {
    WorldDigest::Value value = WorldDigest::Compute(*w);
    uint32_t roomUid = roomInfo.roomuid();
    int frameIdx = w->updateIdx;
    w->outputs.AddAction([roomUid, frameIdx, value] {
      if (IMatchSession* session = IMatchSession::Current()) session->SendWorldDigest(roomUid, frameIdx, value);
    });
  }
  PostOutputs();
}

void GameMono::HandleRecvData(const Bytes& frame) {
  for (size_t i = 0; i < w->playerList.size() && i < frame.size(); ++i)
    static_cast<PlayerBox&>(*w->playerList[i]).Action(frame[i]);
}

void GameMono::HandleInput() {
  // Every local source, once per rendered frame: keys, pads and the on-screen buttons.
  b = LocalInput::instance().Compute();
  if (b.b == lastAction) return;
  relay->Send(Bytes{b.b});
  lastAction = b.b;
}

void GameMono::OnIdChange(int id) {
  // The loopback relay reports slot 0 but plays the local input in the last slot when asked
  // to: the camera and the rule follow the slot that is really played.
  if (isDebug() && isPlayer2()) id = playerCount - 1;
  currPlayerIdValue.store(id);
  if (!object()->GetComponent<CameraUpt>()) {
    CameraUpt* follower = object()->AddComponent<CameraUpt>();
    if (stageConfig) {
      follower->top = stageConfig->top;
      follower->bottom = stageConfig->bottom;
      follower->left = stageConfig->left;
      follower->right = stageConfig->right;
    }
    cam = follower;
  } else if (!cam) {
    cam = object()->GetComponent<CameraUpt>();
  }
  BindCamera();
}

void GameMono::BindCamera() {
  CameraUpt* follower = cam.get();
  if (!follower || !render) return;
  for (const auto& view : render->getPlayerBoxList()) {
    BoxMono* v = view.get();
    if (!v || !v->box) continue;
    if (static_cast<PlayerBox*>(v->box)->id == currPlayerId()) {
      follower->target = v->object();
      return;
    }
  }
}

void GameMono::OnGameOver() {
  isOver = true;
  Log::Info("GameMono: match over");
  if (IMatchSession* session = IMatchSession::Current()) session->OpenGameOver();
}

void GameMono::OnRelaySocketErr() {
  IMatchSession* session = IMatchSession::Current();
  if (isOver || relayLost || !session) return;
  const float now = Time::time();
  if (!rejoining) {
    // The lobby still knows the match: the relay admits the slot again with the same join
    // block and sends the whole match, so nothing is lost but time.
    const int budget = session->RelayRejoinSeconds();
    if (budget <= 0 || !relay) {
      GiveUpRelay();
      return;
    }
    rejoining = true;
    rejoinDeadline = now + static_cast<float>(budget);
    Log::Info("GameMono: relay connection lost; rejoining for up to {0} s", budget);
    session->ShowRejoining(rejoinDeadline);
    TryRejoin();
    return;
  }
  // An attempt failed (refused, closed): another one shortly, while the budget lasts.
  if (now >= rejoinDeadline) {
    GiveUpRelay();
  } else {
    rejoinRetryAt = now + kRejoinRetrySeconds;
  }
}

void GameMono::TryRejoin() {
  rejoinRetryAt = -1.0f;
  if (!relay || !relay->Rejoin()) {
    GiveUpRelay();
    return;
  }
  // The relay starts a rejoined slot with no input: what is held now is sent again.
  lastAction = 0;
}

void GameMono::UpdateRejoin() {
  const float now = Time::time();
  if (relay && !relay->IsRejoining()) {
    rejoining = false;
    Log::Info("GameMono: relay rejoined");
    if (IMatchSession* session = IMatchSession::Current()) session->HideRejoining();
    return;
  }
  if (now >= rejoinDeadline) {
    GiveUpRelay();
  } else if (rejoinRetryAt >= 0.0f && now >= rejoinRetryAt) {
    TryRejoin();
  }
}

void GameMono::OpenPauseMenu() {
  IMatchSession* session = IMatchSession::Current();
  if (!session) return;
  session->OnEscape([this] {
    // The relay connection closes now; the lobby session stays.
    rejoining = false;
    relayLost = true;
    if (relay) relay->Destory();
  });
}

void GameMono::GiveUpRelay() {
  if (relayLost) return;
  if (rejoining) Log::Info("GameMono: relay rejoin failed");
  relayLost = true;
  rejoining = false;
  rejoinRetryAt = -1.0f;
  if (relay) relay->Destory();  // no attempt goes on behind the box
  IMatchSession* session = IMatchSession::Current();
  if (!session) return;
  session->HideRejoining();
  session->ShowMessage("SocketErr", std::nullopt, [] { SceneManager::LoadScene("MainScene"); });
}

void GameMono::SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) {
  if (isDebug()) {
    // Reports go to the lobby, which a local match has not.
    Log::Info("battle event dropped:{0} {1} {2} {3}", static_cast<int>(gEvent), playerIdx, timeIdx, eventIVal);
    return;
  }
  // The command takes the value before the slot and the frame counter.
  if (IMatchSession* session = IMatchSession::Current())
    session->SendBattleEvent(gEvent, eventIVal, playerIdx, timeIdx);
}

void GameMono::OpenRedLightView() {
  if (IMatchSession* session = IMatchSession::Current()) session->OpenRedLight();
}

void GameMono::PlaySound(const std::string& clipName) {
  if (IMatchSession* session = IMatchSession::Current()) session->PlaySound(clipName);
}

std::optional<std::string> GameMono::PlayerName(int slot) const {
  IMatchSession* session = IMatchSession::Current();
  return session ? session->PlayerName(slot) : std::nullopt;
}

void GameMono::OnRedLight() { JMsg::instance().SendMsg(GameEvent::RED_LIGHT); }

void GameMono::OnOutOfSync(const jproto::OutOfSyncNotify& notify) {
  // A late notice about the previous match says nothing about this one.
  if (!isReady || notify.roomuid() != roomInfo.roomuid()) {
    Log::Info("out-of-sync notice for room {0} ignored: this match is room {1}", notify.roomuid(), roomInfo.roomuid());
    return;
  }
  Log::Err("out of sync at frame {0}: slot {1} reported {2:016x}, the room {3:016x}", notify.frameidx(),
           notify.playeridx(), notify.digest(), notify.majoritydigest());
  isOutOfSync = true;
  if (IMatchSession* session = IMatchSession::Current()) session->OpenOutOfSync();
}

void GameMono::StopListening() {
  if (!listening) return;
  listening = false;
  JMsg& bus = JMsg::instance();
  bus.RemoveMsg(SOCKET_EVENT::RELAY_SOCKET_ERR, this, &GameMono::OnRelaySocketErr);
  bus.RemoveMsg(GameEvent::GAME_OVER, this, &GameMono::OnGameOver);
  bus.RemoveMsg(GameEvent::PLAYER_ENTER, this, &GameMono::BindCamera);
  bus.RemoveMsg(PKT_TYPE::OutOfSyncNotify, this, &GameMono::OnOutOfSync);
}

void GameMono::OnDestroy() {
  if (torn) return;
  torn = true;
  StopListening();
  // Waits for a catch-up run: after this no frame reaches the world.
  if (relay) relay->Destory();
  // Queued actions hold plain pointers into the world: dropped, never run.
  actionQueue.Clear();
  if (render) render->DetachAll();
  render = nullptr;
  isReady = false;
  w.reset();
  relay.reset();
  if (current == this) current = nullptr;
  if (IMatchView::Current() == this) SetCurrent(nullptr);
}
