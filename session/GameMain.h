#pragma once
// The application root: a component on the kept object "_GameMain", made before the first
// scene and living for the whole run. It initialises the process-wide managers (once per
// process), drains the main-thread queue once per rendered frame (first in update order,
// since it is made first), and turns a lost lobby connection or a kick-out into the
// "SocketErr" box and a way back to the login scene.
//
// The queue itself is a plain MainThreadQueue that the root holds, so that code without an
// engine (the relay probe, the relay tests) uses the same class alone. A root that replaces
// an older one takes over its queue, so nothing posted to the older one is lost.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/MainThreadPoster.h"
#include "base/MainThreadQueue.h"
#include "bus/JMsg.h"
#include "engine/scene/Component.h"

class NetMgr;
struct ConnectFailure;

class GameMain : public Component {
 public:
  // Set once the application shuts down (the engine's shutdown hook); from then on
  // instance() yields nothing. Never set by destroying a root that was replaced.
  static inline std::atomic<bool> isAppQuit{false};

  // The root, made on first access (main thread, with an engine). Null after shutdown
  // has begun, or without an engine.
  static GameMain* instance();
  // The root if there is one, never making one.
  static GameMain* current() { return m.load(); }

  // Managers' Init, in the fixed order; runs once per process, a later root skips it.
  static void Init();

  // A root placed in a stand-alone test scene: it makes no lobby connection.
  bool isTestScene = false;
  // The lobby network component on the root's object; none when isTestScene.
  NetMgr* netMgr = nullptr;

  // Queues `func` for the next drain. Callable from any thread.
  void PushMainThreadFunc(std::function<void()> func);
  // A function that queues on this root's queue from any thread, and stays safe to call
  // after the root is gone (what it queues then is never run; what was left queued when the
  // last root went is dropped).
  MainThreadPoster Poster() const;
  // Runs everything queued, including what is pushed meanwhile.
  void RunMainThreadFuncs();

  // Asks the lobby network component to connect.
  void Conn(const std::string& host, int port);

  // Lost session: the "SocketErr" box, whose OK loads the login scene, and
  // UserEvent::REMOVE_SELF at once.
  void OnSocketErr();
  // A lobby connection that never came up (lookup failed, connect refused or timed out):
  // the login ends and a box names what was tried and why; nothing else changes.
  void OnConnectFail(const ConnectFailure& failure);
  // The server's kick-out: the packet's bytes are ignored; the same as a socket error.
  void HnadleKickOutNotify(const JMsg::Bytes& data);

  void Load(const TemplateFields& fields) override;
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // For test programs that run one engine after another in one process: the next engine
  // may have a root again.
  static void ForgetQuit() { isAppQuit.store(false); }

 private:
  void AddNetMgr();

  static inline std::atomic<GameMain*> m{nullptr};
  std::shared_ptr<MainThreadQueue> mainThreadFuncQueue = std::make_shared<MainThreadQueue>();
  bool listening = false;
};
