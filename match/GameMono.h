#pragma once
// The host of one match, on the main camera's object. It builds the world from the level
// and the room, opens the relay, and joins the two clocks of a match: every relay frame
// steps the world once (on the main thread during a poll, on the relay's worker during a
// catch-up run), and every rendered frame runs the work the world left for the main thread,
// refreshes the views and sends the local input when it changed. While a catch-up run is in
// progress the main thread leaves the world and the views alone.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/MainThreadQueue.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "players/BitMask.h"
#include "sim/IMatchHost.h"
#include "sim/StageConfig.h"
#include "sim/StepOutputs.h"
#include "view/IMatchView.h"

class CameraUpt;
class IRelay;
class IRelaySocket;
class JRender;
class World;
struct LevelData;
namespace jproto {
class OutOfSyncNotify;
}

class GameMono : public Component, public IMatchHost, public IMatchView {
 public:
  using Bytes = std::vector<uint8_t>;

  // The host of the current match, or null.
  static GameMono* instance();
  // The room a debug match is played in.
  static jproto::RoomInfoNotify DebugRoom();
  // Makes the relay transport of the matches that start from now on (tests script what
  // arrives); an empty function restores the real transports.
  static void SetRelaySocketFactory(std::function<std::unique_ptr<IRelaySocket>(bool isDebug)> factory);

  GameMono();
  ~GameMono() override;

  // Called right after the host is added, before it starts: keeps the join block.
  void Set(const std::string& host, int port, const Bytes& authBytes);

  // Flags, set before the host starts (StageTestMono); atomic, since the world thread
  // reads them through IMatchHost.
  void SetDebug(bool on) { debugFlag.store(on); }
  void SetPlayer2(bool on) { player2Flag.store(on); }
  void SetIgnoreRedLight(bool on) { ignoreRedLightFlag.store(on); }

  // Queues work for the main thread, run in order with the step's outputs at the next
  // rendered frame that is not in a catch-up run. Callable from any thread.
  void AddAction(std::function<void()> action);

  // IMatchHost: the flags, read on the stepping thread; the outputs, on the main thread.
  bool isIgnoreRedLight() const override { return ignoreRedLightFlag.load(); }
  bool isDebug() const override { return debugFlag.load(); }
  int currPlayerId() const override { return currPlayerIdValue.load(); }
  void OpenRedLightView() override;
  void SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) override;
  void PlaySound(const std::string& clipName) override;
  void OnRedLight() override;
  void RunAction(std::function<void()> action) override { action(); }

  bool isPlayer2() const { return player2Flag.load(); }

  // IMatchView.
  bool IsSync() const override;
  const World* world() const override { return w.get(); }
  std::optional<std::string> PlayerName(int slot) const override;
  bool IsOver() const override { return isOver; }

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDestroy() override;

  void InitWorld(const LevelData& level);
  void InitSocket();
  void Upt(const Bytes& frame);
  // The world's digest goes to the log every kWorldLogSteps steps.
  static constexpr int kWorldLogSteps = 100;
  void HandleRecvData(const Bytes& frame);
  void HandleInput();
  void OnIdChange(int id);
  void BindCamera();
  void OnGameOver();
  void OnRelaySocketErr();
  // Seconds between two rejoin attempts while the relay refuses.
  static constexpr float kRejoinRetrySeconds = 1.0f;
  // Runs queued actions until the queue is empty, never holding the lock while one runs.
  void RunActions();
  // The lobby found this client's world apart from the room's: a mark on the screen and a
  // log line.
  void OnOutOfSync(const jproto::OutOfSyncNotify& notify);

  // Tests: called on the stepping thread after every step, before the step's digest is
  // taken (a test makes one client's world differ through it).
  static void SetAfterStepHook(std::function<void(World&)> hook);

  std::unique_ptr<World> w;
  std::optional<StageConfig> stageConfig;
  std::unique_ptr<IRelay> relay;
  int debugStageId = 0;
  int playerCount = 2;
  Bytes authBytes;
  int playerPkgSize = 1;
  bool isOver = false;
  Handle<CameraUpt> cam;
  BitMask b;
  uint8_t lastAction = 0;
  // The render bridge the world owns; the host reaches the player views through it.
  JRender* render = nullptr;
  // The room this match is played in: the world's rule holds a reference to it, so it
  // lives as long as the world.
  jproto::RoomInfoNotify roomInfo;
  // False when the room or the level was refused: no world, no relay.
  bool isReady = false;
  // Frames between world digests reported to the lobby (the room's digestInterval); 0: none.
  int digestInterval = 0;
  bool isOutOfSync = false;

 private:
  // Hands what the world raised since the last frame to the main thread, one queued call per
  // output (a failing one ends that drain; the rest run at the next), after the step's digest
  // report when one is due.
  void PostOutputs();
  // Checks the room and loads the level; on failure one error line and a message box.
  std::optional<LevelData> CheckRoom();
  void Fail(const std::string& key, int arg);
  void StopListening();
  // The relay connection broke: join again, or, once the rejoin budget is spent, give up.
  void TryRejoin();
  void GiveUpRelay();
  void OpenPauseMenu();
  // Once per rendered frame while rejoining: a retry that is due, the end of the budget, or
  // the rejoined relay's first byte.
  void UpdateRejoin();
  bool rejoining = false;
  bool relayLost = false;  // given up: the "SocketErr" box is open or was
  float rejoinDeadline = 0.0f;
  float rejoinRetryAt = -1.0f;  // below 0: no retry scheduled

  std::atomic<bool> debugFlag{false};
  std::atomic<bool> player2Flag{false};
  std::atomic<bool> ignoreRedLightFlag{false};
  std::atomic<int> currPlayerIdValue{-1};
  MainThreadQueue actionQueue;
  bool listening = false;
  bool torn = false;
  // A catch-up run held the views: their next pass replays its queued work.
  bool syncBacklog = false;
};
