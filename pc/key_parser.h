// Turns the bytes a terminal sends into the keys of the PC keyboard. The parser is pure:
// it is fed bytes with the time they arrived and told when time has passed, so a lone
// Esc (which starts every escape sequence too) becomes the Esc key once no byte has
// followed it for kEscTimeoutMs.
//
// It understands what xterm, VTE, tmux and the Linux console send, the kitty keyboard
// protocol (CSI code;mods u) and xterm's modifyOtherKeys (CSI 27;mods;code ~), and three
// stand-ins that work on every terminal: Ctrl-J for Ctrl-Enter, and Esc followed at once
// by 1..9, 0 for F1..F10 or by q for Ctrl-Esc.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "pc/keys.h"

namespace domira {

struct KeyEvent {
  // A key of the PC keyboard, or a key the keyboard cannot give (a character outside
  // code page 437, a key such as F11) which the console answers with a beep.
  enum class Kind : uint8_t { Key, Refused };
  Kind kind = Kind::Key;
  Key key = Key::None;

  static constexpr KeyEvent of(Key k) { return {Kind::Key, k}; }
  static constexpr KeyEvent refused() { return {Kind::Refused, Key::None}; }
  constexpr bool operator==(const KeyEvent&) const = default;
};

// "Esc", "'a'", "refused": for test messages.
std::string describe(const KeyEvent& event);

class KeyParser {
 public:
  // How long the bytes of one sequence may lie apart. Terminals send a sequence in one
  // write; a person cannot type Esc and the next key this close together by accident.
  static constexpr int64_t kEscTimeoutMs = 100;

  void feed(uint8_t byte, int64_t nowMs);
  void feed(std::string_view bytes, int64_t nowMs);
  // Ends a sequence that has waited kEscTimeoutMs or longer.
  void timeout(int64_t nowMs);
  // When timeout() must next be called, while a sequence is incomplete.
  std::optional<int64_t> deadline() const;

  bool hasEvent() const { return !events_.empty(); }
  KeyEvent takeEvent();

 private:
  void start(uint8_t byte);
  void continueSequence(uint8_t byte);
  void finishCsi(uint8_t finalByte);
  void finishSs3(uint8_t finalByte);
  void finishUtf8();
  void emit(KeyEvent event) { events_.push_back(event); }
  void reset() {
    pending_.clear();
    state_ = State::Ground;
  }

  enum class State : uint8_t { Ground, Esc, Csi, LinuxFunction, Ss3, Utf8 };
  State state_ = State::Ground;
  std::string pending_;  // the bytes of the sequence so far, after its first
  int utf8Needed_ = 0;
  int64_t lastByteMs_ = 0;
  std::deque<KeyEvent> events_;
};

}  // namespace domira
