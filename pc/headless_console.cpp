/*
 * Plays a queued script of keys to the program and counts screen updates.
 */
#include "pc/headless_console.h"

namespace domira {

void HeadlessConsole::typeText(std::string_view cp437) {
  for (char c : cp437) keys_.push_back(charKey(static_cast<uint8_t>(c)));
}

void HeadlessConsole::show(const CellScreen&) { ++shows; }

Key HeadlessConsole::readKey() {
  // Runs before the empty check, so the hook can still add keys.
  if (beforeKey) beforeKey();
  if (keys_.empty()) throw ScriptEnded();
  const Key k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace domira
