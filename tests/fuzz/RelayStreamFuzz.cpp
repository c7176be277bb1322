// Fuzz target: the client's relay frame stream, as the relay client cuts it. The first byte
// picks the players per frame (1 to 8), the rest is the stream, arriving in chunks whose
// sizes come from the input too, so that a slot byte, frames and catch-up runs split
// anywhere. Every frame handed on has one byte per player, and never more bytes are handed
// on than arrived.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "base/MainThreadQueue.h"
#include "relay/IRelaySocket.h"
#include "relay/Relay.h"
#include "tests/fuzz/FuzzInputs.h"
#include "tests/relay/ScriptedSocket.h"

namespace {

using Bytes = IRelaySocket::Bytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    Log::SetEcho(false);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  const int players = 1 + data[0] % 8;
  MainThreadQueue mainThread;
  RelayHooks hooks;
  hooks.pushMainThreadFunc = [&](std::function<void()> f) { mainThread.Post(std::move(f)); };
  hooks.addAction = [](std::function<void()> f) { f(); };
  std::mutex framesLock;
  size_t handedBytes = 0;
  bool wrongSize = false;
  auto relay = std::make_unique<Relay>(false, hooks);
  ScriptedSocket* socket = nullptr;
  relay->SetSocketFactory([&](const std::string&, int, const Bytes&) {
    auto s = std::make_unique<ScriptedSocket>();
    socket = s.get();
    return s;
  });
  relay->Init("unused", 0, 1, players,
              [&](Bytes f) {
                std::lock_guard<std::mutex> guard(framesLock);
                handedBytes += f.size();
                wrongSize |= f.size() != static_cast<size_t>(players);
              },
              {});
  size_t arrived = 0;
  auto settle = [&] {
    relay->Update();
    for (int i = 0; i < 2000 && relay->IsSync(); ++i) {
      mainThread.Drain();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    mainThread.Drain();
  };
  for (size_t i = 1; i < size;) {
    const size_t chunk = std::min<size_t>(1 + data[i] % 64, size - i - 1);
    ++i;
    if (socket) socket->Push(Bytes(data + i, data + i + chunk));
    arrived += chunk;
    i += chunk;
    settle();
  }
  for (int i = 0; i < 4; ++i) settle();
  relay->Destory();
  mainThread.Drain();
  std::lock_guard<std::mutex> guard(framesLock);
  FuzzInputs::Check(!wrongSize);
  FuzzInputs::Check(handedBytes <= arrived);
  return 0;
}
