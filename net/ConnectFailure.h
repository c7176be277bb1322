#pragma once
// Why a lobby connection never came up: the address lookup failed, or the connect to the
// address was refused or timed out. Carried by SOCKET_EVENT::CONNECT_FAIL, so that the player
// is told at once what was tried and why, with a text of its own (a connection that was up
// and was lost is SOCKET_EVENT::ERROR, told with "SocketErr").
#include <string>

struct ConnectFailure {
  // The string table key of the message: "LookupErr", "LookupAnswerErr" or "ConnectErr".
  std::string key;
  // What was tried: the lookup URL, or "ADDR:PORT".
  std::string target;
  // The failure's own text ("Connection refused", "timed out after 10 s", an HTTP error).
  std::string why;
};
