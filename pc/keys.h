// The keys of the PC keyboard as the procedures see them. A key is one 16-bit code:
// 0 is "no key" (the key code of a completion pass), 1 to 255 a typed character in
// code page 437, and the named keys lie above 255.
#pragma once

#include <cstdint>
#include <string_view>

namespace domira {

enum class Key : uint16_t {
  None = 0,
  // Characters 1..255 are their code page 437 codes; see charKey().
  Esc = 0x100,
  Enter,
  CtrlEnter,
  CtrlEsc,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  CtrlPgUp,
  CtrlPgDn,
  Ins,
  Del,
  Tab,
  ShiftTab,
  Backspace,
  CtrlLeft,
  CtrlRight,
  CtrlHome,
  CtrlEnd,
  CtrlBackslash,
  CtrlQ,
  CtrlF,       // find in a list
  CtrlBreak,   // Ctrl-C on a terminal
  GreyPlus,
  GreyMinus,
  ShiftSpace,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
};

constexpr Key charKey(uint8_t cp437) { return static_cast<Key>(cp437); }
constexpr bool isCharKey(Key k) { return static_cast<uint16_t>(k) >= 1 && static_cast<uint16_t>(k) <= 255; }
constexpr uint8_t keyChar(Key k) { return static_cast<uint8_t>(k); }
constexpr Key functionKey(int n) { return static_cast<Key>(static_cast<uint16_t>(Key::F1) + n - 1); }

// A readable name for test messages and logs: "Esc", "F1", "'a'".
std::string_view keyName(Key k);

}  // namespace domira
