#pragma once
// Login commands. Main thread only.
class CmdLogin {
 public:
  // Loads the scene "LoginScene".
  static void BackToLoginScene();
};
