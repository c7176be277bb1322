#include "bus/BusEvents.h"

#include <array>

namespace {

// Looks a value up in a dense name table starting at 0.
template <size_t N>
std::string_view Lookup(const std::array<std::string_view, N>& names, int v) {
  if (v < 0 || static_cast<size_t>(v) >= N) return {};
  return names[static_cast<size_t>(v)];
}

}  // namespace

std::string_view EnumName(GameEvent v) {
  static constexpr std::array<std::string_view, 8> names = {
      "SCORE", "RED_LIGHT", "SYNC_BEGIN", "SYNC_END", "PLAYER_ENTER", "PLAYER_EXIT", "PLAYER_DATA_UPT",
      "GAME_OVER"};
  return Lookup(names, static_cast<int>(v));
}

std::string_view EnumName(LOGIN_EVENT v) {
  static constexpr std::array<std::string_view, 2> names = {"LOGIN_FINISH", "LOGIN_FAIL"};
  return Lookup(names, static_cast<int>(v));
}

std::string_view EnumName(LOAD_EVENT v) {
  static constexpr std::array<std::string_view, 2> names = {"GAME_SCENE_LOAD_OK", "MAIN_SCENE_LOAD_OK"};
  return Lookup(names, static_cast<int>(v));
}

std::string_view EnumName(PKT_EVENT v) {
  static constexpr std::array<std::string_view, 2> names = {"RECV_PKT", "HANDLED"};
  return Lookup(names, static_cast<int>(v));
}

std::string_view EnumName(SOCKET_EVENT v) {
  static constexpr std::array<std::string_view, 3> names = {"CONNECT_RESULT", "ERROR", "RELAY_SOCKET_ERR"};
  return Lookup(names, static_cast<int>(v));
}

std::string_view EnumName(UserEvent v) {
  static constexpr std::array<std::string_view, 2> names = {"REMOVE_SELF", "UPDATE"};
  return Lookup(names, static_cast<int>(v));
}

std::string_view EnumName(ChatEvent v) {
  static constexpr std::array<std::string_view, 1> names = {"CHAT_NOTIFY"};
  return Lookup(names, static_cast<int>(v));
}
