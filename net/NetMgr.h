#pragma once
// The lobby network component on the application root's object: it makes the connector for
// every connect attempt, delivers received packets once per rendered frame, wraps outgoing
// messages in their envelope and turns connection outcomes and failures into bus events
// (SOCKET_EVENT::CONNECT_RESULT on the main thread, SOCKET_EVENT::ERROR through the root's
// queue).
//
// Send works from any thread: the connector pointer is read under a small lock (taken after
// a connector's receive lock when a packet handler sends, before its send lock). A connector
// that is replaced while its own packets are being delivered is freed after the delivery.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <google/protobuf/message.h>

#include "bus/PktType.h"
#include "engine/scene/Component.h"
#include "net/JConnecter.h"
#include "net/NetHooks.h"

class NetMgr : public Component {
 public:
  NetMgr();
  ~NetMgr() override;

  // The component of the current root (the last one awoken), or null. Main thread.
  static NetMgr* Current();

  // Set by the root right after adding the component; empty hooks keep their defaults.
  void SetHooks(NetHooks hooks);
  const NetHooks& hooks() const { return hooks_; }

  bool IsConnected();
  // A new connector for host:port, wired to this component (the old one is not touched).
  void Set(const std::string& host, int port);
  // Tears any old connector down (a connected one as a failure, so SOCKET_EVENT::ERROR; a
  // connecting or failed one silently), then connects anew.
  void Conn(const std::string& host, int port);
  // Logs the request with the password masked and queues it; dropped without a connector.
  // Any thread.
  void Send(PKT_TYPE pkgType, const google::protobuf::Message& msg);

  // The connector's outcome, on the main thread.
  void ConnCallback(bool connected);
  // The connector's failure, on the thread that saw it: SOCKET_EVENT::ERROR.
  void OnError();
  // The same for a connector; one that never connected (refused, timed out, not resolved)
  // is SOCKET_EVENT::CONNECT_FAIL with a ConnectFailure instead.
  void OnError(const JConnecter& c);

  // At quit: tears the connection down and frees it, then stops the network context.
  void Shutdown();

  // The current connector (main thread; null before the first Set).
  JConnecter* connector() const { return connector_.get(); }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // Takes the connector out; a connected one is destroyed as a failure, every one detached.
  void DropConnector(bool announce);
  void Free(std::unique_ptr<JConnecter> old);

  NetHooks hooks_;
  std::mutex connectorLock;  // guards connector_ against Send on other threads
  std::unique_ptr<JConnecter> connector_;
  std::vector<std::unique_ptr<JConnecter>> retired;  // freed after the current delivery
  bool delivering = false;
};
