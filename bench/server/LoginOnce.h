#pragma once
// One login of a benchmark's client on its open lobby connection: the request, then the
// answer, and for a login that succeeded the user data that completes it.
#include <string>

#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "tests/server/LobbyTestClient.h"

// The server's answer (jproto::AUTH_OK when the login completed), or -1 when it sent none
// within `timeoutMs` or closed the connection.
inline int LoginOnce(LobbyTestClient& c, const std::string& name, const std::string& password = "bench-password",
                     int timeoutMs = 30000) {
  jproto::LoginAuthRequest req;
  req.set_name(name);
  req.set_pwd(password);
  c.Send(jproto::LOGIN_AUTH_REQUEST, req);
  auto r = c.RecvType(jproto::LOGIN_RESULT_NOTIFY, timeoutMs);
  if (!r) return -1;
  const int result = r->As<jproto::LoginResultNotify>().result();
  if (result == jproto::AUTH_OK && !c.RecvType(jproto::USER_DATA_NOTIFY, timeoutMs)) return -1;
  return result;
}
