/*
 * A generator thread appends a two-byte frame to a locked buffer at each interval, and RecvData
 * swaps that buffer out whole, so a late poll gets several frames joined together. SendData
 * overwrites one atomic byte, so of the inputs sent between two frames the last one counts, and it
 * repeats until replaced.
 */
#include "relay/RelaySocketDebug.h"

#include <chrono>

#include "base/ManagedThread.h"
#include "base/ThreadMgr.h"

RelaySocketDebug::RelaySocketDebug(bool isPlayer2) : isPlayer2(isPlayer2) {
  th = &ThreadMgr::instance().getThread([this] { Generate(); });
  th->Start();
}

RelaySocketDebug::~RelaySocketDebug() { Destroy(); }

void RelaySocketDebug::SendData(const Bytes& data) {
  if (!data.empty()) action = data.back();
}

IRelaySocket::Bytes RelaySocketDebug::RecvData() {
  Bytes out;
  std::lock_guard<std::mutex> guard(lockDataListObj);
  out.swap(dataList);
  return out;
}

void RelaySocketDebug::Generate() {
  for (;;) {
    {
      // A wait rather than a sleep, so that Destroy need not sit out the rest of the 33 ms.
      std::unique_lock<std::mutex> lk(stopLock);
      if (stopSignal.wait_for(lk, std::chrono::milliseconds(kFrameMs), [this] { return stop; })) return;
    }
    Bytes frame(static_cast<size_t>(playerCount), 0);
    frame[isPlayer2 ? frame.size() - 1 : 0] = action.load();
    std::lock_guard<std::mutex> guard(lockDataListObj);
    dataList.insert(dataList.end(), frame.begin(), frame.end());
  }
}

void RelaySocketDebug::Destroy() {
  {
    std::lock_guard<std::mutex> guard(stopLock);
    // Set under stopLock so that the generator cannot miss the wake-up between testing stop and
    // going to sleep.
    stop = true;
  }
  stopSignal.notify_all();
  if (th) th->Join();
}
