#pragma once
// Login commands. Main thread only, but for IsLogin.
#include <string>

class CmdLogin {
 public:
  // Sends a LoginAuthRequest with the name and password (the version field stays empty, so
  // it never goes on the wire). A new name makes an account on the server.
  static void Login(const std::string& user, const std::string& pwd);
  // Opens a wait for the next lobby packet, then sends a CreateUserRequest.
  static void CreateUser(const std::string& user, const std::string& pwd);
  // Loads the scene "LoginScene".
  static void BackToLoginScene();
  // True while a user record exists. Any thread.
  static bool IsLogin();
};
