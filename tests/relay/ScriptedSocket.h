#pragma once
// A transport whose arrivals the test decides: what is pushed is returned by the next
// RecvData, and nothing else ever arrives. Used where a test counts frames exactly.
#include <mutex>

#include "relay/IRelaySocket.h"

class ScriptedSocket : public IRelaySocket {
 public:
  void Push(const Bytes& data) {
    std::lock_guard<std::mutex> guard(lock);
    pending.insert(pending.end(), data.begin(), data.end());
  }
  bool IsConnected() override { return true; }
  void SendData(const Bytes& data) override {
    std::lock_guard<std::mutex> guard(lock);
    sent.insert(sent.end(), data.begin(), data.end());
  }
  Bytes RecvData() override {
    std::lock_guard<std::mutex> guard(lock);
    Bytes out;
    out.swap(pending);
    return out;
  }
  void Destroy() override { destroyed = true; }

  Bytes Sent() {
    std::lock_guard<std::mutex> guard(lock);
    return sent;
  }
  bool destroyed = false;

 private:
  std::mutex lock;
  Bytes pending;
  Bytes sent;
};
