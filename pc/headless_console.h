// A console for tests: keys come from a script, the screen is the context's own cell
// screen, beeps are counted. When the script runs out, readKey throws ScriptEnded, so a
// test runs a procedure until it waits for a key that the script does not give.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "pc/console.h"

namespace domira {

struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the key script has ended") {}
};

class HeadlessConsole : public Console {
 public:
  void type(std::initializer_list<Key> keys) { keys_.insert(keys_.end(), keys); }
  void type(Key k) { keys_.push_back(k); }
  // Types each character of code page 437 text as a character key.
  void typeText(std::string_view cp437);

  // Runs before every key the program reads (for example to look at the screen the
  // user would see at that moment).
  std::function<void()> beforeKey;

  void show(const CellScreen& screen) override;
  Key readKey() override;
  bool keyWaiting() override { return !keys_.empty(); }
  void beep() override { ++beeps; }

  int beeps = 0;
  int shows = 0;
  size_t keysLeft() const { return keys_.size(); }

 private:
  std::deque<Key> keys_;
};

}  // namespace domira
