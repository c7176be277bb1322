#pragma once
// The packet handler registry: for every notification the client handles it decodes the raw
// packet with that message type's parser and announces it on the bus under the packet type,
// first with the decoded message (for its handlers), then with PKT_EVENT::HANDLED (for the
// waits). A body that does not decode throws out of the raw listener: neither event is sent,
// and the connection's delivery logs the loss and goes on next frame.
//
// Main thread only. Init registers once per process (the root makes sure of that).
#include <stdexcept>
#include <string>

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "bus/MgrBase.h"
#include "bus/PktType.h"
#include "net/PktText.h"

class PktMgr : public MgrBase<PktMgr> {
 public:
  void Init() override;

  // One raw listener for `pktType` decoding its bytes as T. Public for tests and fuzzing.
  template <class T>
  void RegPktHandler(PKT_TYPE pktType) {
    JMsg::instance().ListenPktMsg(pktType, MsgToken(this),
                                  [pktType](const JMsg::Bytes& data) { Decode<T>(pktType, data); });
  }

  // Decodes and announces one packet as the registered listener does.
  template <class T>
  static void Decode(PKT_TYPE pktType, const JMsg::Bytes& data) {
    T msg;
    if (!msg.ParseFromArray(data.data(), static_cast<int>(data.size()))) {
      throw std::runtime_error("packet " + PktText::TypeName(pktType) + " does not decode as " + msg.GetTypeName());
    }
    JMsg::instance().SendMsg(pktType, msg);
    JMsg::instance().SendMsg(pktType, PKT_EVENT::HANDLED);
  }

 private:
  friend class MgrBase<PktMgr>;
  PktMgr() = default;
};
