#pragma once
// The match's link to the relay server: opens the transport, learns the local slot from the
// first byte, cuts the byte stream into frames and hands each to the frame callback, and
// forwards the local action bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IRelay {
 public:
  using Bytes = std::vector<uint8_t>;
  // Receives a fresh array of exactly pkgSize x splitCount bytes per frame.
  using LoopAction = std::function<void(Bytes frame)>;

  virtual ~IRelay() = default;

  virtual void Init(const std::string& host, int port, int pkgSize, int splitCount, LoopAction loopAction,
                    const Bytes& authBytes) = 0;
  // Polls once; called once per fixed engine step while IsSync is false.
  virtual void Update() = 0;
  virtual void Send(const Bytes& data) = 0;
  // The local player's slot, or -1 while unknown.
  virtual int GetId() = 0;
  // Stops a catch-up run (waiting for it) and destroys the transport; after it returns the
  // frame callback is never called again.
  virtual void Destory() = 0;
  // Told once, through the host's action queue, when the slot becomes known.
  virtual void SerIdChangeCallback(std::function<void(int)> onIdChange) = 0;
  // A catch-up run is in progress.
  virtual bool IsSync() = 0;
  // After a failure of the transport: a new transport with the same join block. The relay
  // answers a rejoin with the slot byte and every frame of the match; those already handed
  // on are skipped, the rest come as ever (a catch-up run when many). False when this
  // client cannot rejoin (the loopback).
  virtual bool Rejoin() { return false; }
  // A rejoin is under way: the new transport has not delivered the slot byte yet.
  virtual bool IsRejoining() { return false; }
};
