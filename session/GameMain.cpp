#include "session/GameMain.h"

void GameMain::PushMainThreadFunc(std::function<void()> func) { mainThreadFuncQueue.Post(std::move(func)); }

void GameMain::RunMainThreadFuncs() { mainThreadFuncQueue.Drain(); }
