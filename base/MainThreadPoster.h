#pragma once
// How code off the main thread hands work to it: a function that queues a call (in the game,
// GameMain::PushMainThreadFunc). Given to the relay and its transports so that they need no
// session code.
#include <functional>

using MainThreadPoster = std::function<void(std::function<void()>)>;
