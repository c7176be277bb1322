#pragma once
// The bus operations as one-call commands for game code; each forwards to JMsg::instance().
// (Sending a message to the lobby joins these once the lobby connection exists.)
#include <utility>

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
};
