/*
 * Turns a key code into a fixed name by using its distance from 0x100 as a table index, so the
 * table must keep the order of the Key enum.
 */
#include "pc/keys.h"

#include <array>

namespace domira {

std::string_view keyName(Key k) {
  static constexpr std::array<std::string_view, 42> kNames = {
      "Esc",      "Enter",     "Ctrl-Enter", "Ctrl-Esc",  "Up",        "Down",      "Left",
      "Right",    "Home",      "End",        "PgUp",      "PgDn",      "Ctrl-PgUp", "Ctrl-PgDn",
      "Ins",      "Del",       "Tab",        "Shift-Tab", "Backspace", "Ctrl-Left", "Ctrl-Right",
      "Ctrl-Home", "Ctrl-End", "Ctrl-\\",    "Ctrl-Q",    "Ctrl-F",     "Ctrl-Break", "Grey+",    "Grey-",
      "Shift-Space", "F1",     "F2",         "F3",        "F4",        "F5",        "F6",
      "F7",       "F8",        "F9",         "F10",       "?",         "?"};
  const auto code = static_cast<uint16_t>(k);
  if (code == 0) return "None";
  if (code < 0x100) return "char";
  // F1 is 0x11E, which gives index 30; F10 gives 39, the last named key.
  const size_t index = code - 0x100;
  return index < kNames.size() ? kNames[index] : "?";
}

}  // namespace domira
