#pragma once
// One-call commands for game code: the bus operations (each forwards to JMsg::instance()),
// a lobby request, the lobby connect with its address lookup, the Unix clock and the ping
// probe.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <google/protobuf/message.h>

#include "bus/JMsg.h"

class CmdCommon {
 public:
  // Listen/Remove take the same listener forms as JMsg: (owner, member function), a free
  // function, or (MsgToken, lambda) / MsgToken.
  template <class E, class... L>
  static void ListenMsg(E obj, L&&... listener) {
    JMsg::instance().ListenMsg(obj, std::forward<L>(listener)...);
  }
  template <class E, class... L>
  static void RemoveMsg(E obj, L&&... listener) {
    JMsg::instance().RemoveMsg(obj, std::forward<L>(listener)...);
  }

  template <class E>
  static void SendMsg(E obj) {
    JMsg::instance().SendMsg(obj);
  }
  template <class E, class T>
  static void SendMsg(E obj, T t) {
    JMsg::instance().SendMsg(obj, std::move(t));
  }

  static void ListenPkt(PKT_TYPE type, void (*fn)(const JMsg::Bytes&));
  static void ListenPkt(PKT_TYPE type, MsgToken token, JMsg::PktCallback f);
  template <class O, class C>
  static void ListenPkt(PKT_TYPE type, O* owner, void (C::*fn)(const JMsg::Bytes&)) {
    JMsg::instance().ListenPktMsg(type, owner, fn);
  }

  // Hands a lobby request to the root's network component (dropped, with a log line, when
  // there is none). Any thread.
  static void SendPkt(PKT_TYPE type, const google::protobuf::Message& msg);

  // Connects to the lobby at `ip`, or, when `ip` is empty, at the address served under
  // "svr" at the version-check URL. Runs as a routine on the network component (so it ends
  // with the root) and returns at once. Main thread.
  static void Conn(const std::string& ip);
  // The routine's step function (exposed for tests): false once the routine is done.
  static std::function<bool()> StartConn(std::string ip);

  // The value of "svr" in the address text; none when it has no such key.
  static std::optional<std::string> HandleIp(const std::string& updateStr);

  // The UTC wall clock in whole seconds since 1970. Any thread.
  static uint32_t GetUnixTime();

  // One round trip to the echo at addr:port; `callback` runs on the network context with
  // the time in milliseconds or -1, or not at all when the probe fails.
  static void Ping(const std::string& addr, int port, std::function<void(float)> callback);

  // The lookup's HTTP limits: no connection within 5 s, no answer within 10 s, or more than
  // 64 KiB of answer, and the lookup fails.
  static constexpr int kLookupConnectMs = 5000;
  static constexpr int kLookupTotalMs = 10000;
  static constexpr size_t kLookupMaxBytes = 64 * 1024;
};
