#pragma once
// The lobby schema's small enums under the names the client uses for them. Their values are
// the wire values of the generated jproto enums (a test checks that they agree).
enum class LOGIN_RESULT_TYPE {
  AuthOk = 0,
  AuthFail = 1,
  UnknowErr = 2,
};

enum class CHAT_TYPE {
  World = 0,
  Room = 1,
};

enum class BATTLE_EVENT {
  None = 0,
  GetScore = 1,
  TimeOver = 2,
};
