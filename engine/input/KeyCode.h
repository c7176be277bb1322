#pragma once
// Keys are named by their character code ('a' is 97); keys without a character use SDL's
// key codes, so a window backend passes SDL_Keycode values through unchanged.
namespace KeyCode {
inline constexpr int Backspace = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Escape = 27;
inline constexpr int Delete = 127;
inline constexpr int F12 = 0x40000045;
inline constexpr int Right = 0x4000004F;
inline constexpr int Left = 0x40000050;
inline constexpr int Down = 0x40000051;
inline constexpr int Up = 0x40000052;
inline constexpr int KeypadEnter = 0x40000058;
inline constexpr int LeftShift = 0x400000E1;
inline constexpr int RightShift = 0x400000E5;
inline constexpr int LeftCommand = 0x400000E3;  // the left GUI key: Command, Windows, Super
}  // namespace KeyCode
