#include "session/CmdLogin.h"

#include "engine/scene/SceneManager.h"

void CmdLogin::BackToLoginScene() { SceneManager::LoadScene("LoginScene"); }
