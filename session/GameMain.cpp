#include "session/GameMain.h"

void GameMain::PushMainThreadFunc(std::function<void()> func) {
  std::lock_guard<std::mutex> guard(mainThreqdFuncLockObj);
  mainThreadFuncQueue.push_back(std::move(func));
  queuedCount.store(mainThreadFuncQueue.size());
}

void GameMain::RunMainThreadFuncs() {
  while (queuedCount.load() > 0) {
    std::function<void()> func;
    {
      std::lock_guard<std::mutex> guard(mainThreqdFuncLockObj);
      if (mainThreadFuncQueue.empty()) break;
      func = std::move(mainThreadFuncQueue.front());
      mainThreadFuncQueue.pop_front();
      queuedCount.store(mainThreadFuncQueue.size());
    }
    if (func) func();
  }
}
