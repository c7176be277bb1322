#pragma once
// The one poster type: how code off the main thread hands work to it, a function that queues
// a call (GameMain::PushMainThreadFunc, GameMono::AddAction, FrameLoop::Post behind the
// platform services). Given to the relay, its transports and the platform services so that
// they need no session or engine code.
#include <functional>

using MainThreadPoster = std::function<void(std::function<void()>)>;
