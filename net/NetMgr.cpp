#include "net/NetMgr.h"

#include <atomic>

#include "base/Log.h"
#include "base/NetContext.h"
#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "engine/scene/FrameLoop.h"
#include "net/ConnectFailure.h"
#include "net/PktText.h"

namespace {

std::atomic<NetMgr*> current{nullptr};

}  // namespace

NetMgr::NetMgr() { SetHooks({}); }

NetMgr::~NetMgr() {
  NetMgr* self = this;
  // Clears the pointer only if it still names this object, so a newer component that has awoken
  // since stays current.
  current.compare_exchange_strong(self, nullptr);
  DropConnector(false);
  retired.clear();
}

NetMgr* NetMgr::Current() { return current.load(); }

void NetMgr::SetHooks(NetHooks h) {
  if (!h.pushMainThreadFunc) {
    h.pushMainThreadFunc = [](std::function<void()> fn) { FrameLoop::Post(std::move(fn)); };
  }
  if (!h.isAppQuit) h.isAppQuit = [] { return false; };
  // The three address hooks get no default here and may be empty.
  hooks_ = std::move(h);
}

void NetMgr::Awake() { current.store(this); }

bool NetMgr::IsConnected() {
  std::lock_guard<std::mutex> guard(connectorLock);
  return connector_ && connector_->IsConnected();
}

void NetMgr::Set(const std::string& host, int port) {
  auto made = std::make_unique<JConnecter>(host, port);
  made->SetMainQueue(hooks_.pushMainThreadFunc);
  made->SetConnCallback([this](bool connected) { ConnCallback(connected); });
  // Runs inside the connector's own error handling, so the connector is alive.
  made->SetErrorCallback([this, c = made.get()] { OnError(*c); });
  std::unique_ptr<JConnecter> old;
  {
    std::lock_guard<std::mutex> guard(connectorLock);
    old = std::move(connector_);
    connector_ = std::move(made);
  }
  if (old) {
    old->Detach();
    Free(std::move(old));
  }
}

void NetMgr::Conn(const std::string& host, int port) {
  // Must come before Set, which would replace the old connector without announcing its loss.
  DropConnector(true);
  Set(host, port);
  connector_->Conn();
}

void NetMgr::DropConnector(bool announce) {
  std::unique_ptr<JConnecter> old;
  {
    std::lock_guard<std::mutex> guard(connectorLock);
    old = std::move(connector_);
  }
  if (!old) return;
  if (announce && old->IsConnected()) {
    old->Destroy();  // a lost connection for the game: SOCKET_EVENT::ERROR
  }
  old->Detach();
  Free(std::move(old));
}

void NetMgr::Free(std::unique_ptr<JConnecter> old) {
  // Never inside its own delivery: Update is still walking its queue under its lock.
  if (delivering) {
    // Update clears this list once the delivery has returned.
    retired.push_back(std::move(old));
  }
  // Otherwise `old` goes here: its threads are told to stop and joined.
}

void NetMgr::Send(PKT_TYPE pkgType, const google::protobuf::Message& msg) {
  // Held through SendMsg, so the connector cannot be taken out and freed by the main thread in the
  // middle of a send.
  std::lock_guard<std::mutex> guard(connectorLock);
  if (!connector_) {
    Log::Err("Send pkg:{0} dropped: no lobby connection", PktText::TypeName(pkgType));
    return;
  }
  connector_->SendMsg(pkgType, msg);
}

void NetMgr::ConnCallback(bool connected) {
  Log::Info("connected:{0}", connected);
  JMsg::instance().SendMsg(SOCKET_EVENT::CONNECT_RESULT, connected);
}

void NetMgr::OnError() {
  Log::Info("err");
  if (hooks_.isAppQuit()) return;
  // The failure may be seen on another thread, so the event goes through the queue. The lambda
  // captures nothing and can therefore run after this component is gone.
  hooks_.pushMainThreadFunc([] { JMsg::instance().SendMsg(SOCKET_EVENT::ERROR); });
}

void NetMgr::OnError(const JConnecter& c) {
  if (c.reason() != JConnecter::Reason::ConnectFailed && c.reason() != JConnecter::Reason::ThreadFailed) {
    OnError();
    return;
  }
  // Never connected: nothing was lost, so the player is told what was tried and why, not
  // that the session is gone. The outcome (CONNECT_RESULT false) follows as always.
  Log::Info("err");
  if (hooks_.isAppQuit()) return;
  ConnectFailure failure{"ConnectErr", c.Host() + ":" + std::to_string(c.Port()), c.FailText()};
  hooks_.pushMainThreadFunc([failure] { JMsg::instance().SendMsg(SOCKET_EVENT::CONNECT_FAIL, failure); });
}

void NetMgr::Update() {
  // A handler may call Conn during this delivery; c stays valid because Free then parks the old
  // connector instead of deleting it.
  if (JConnecter* c = connector_.get()) {
    delivering = true;
    c->Update();
    delivering = false;
  }
  retired.clear();
}

void NetMgr::Shutdown() {
  DropConnector(true);
  retired.clear();
  // Last, after the connectors have been freed.
  NetContext::instance().Shutdown();
}

void NetMgr::OnDestroy() {
  NetMgr* self = this;
  current.compare_exchange_strong(self, nullptr);
  if (connector_) connector_->Destroy();
  DropConnector(false);
}
