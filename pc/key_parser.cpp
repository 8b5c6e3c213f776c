#include "pc/key_parser.h"

#include <array>
#include <vector>

#include "pc/cell_screen.h"

namespace domira {

namespace {

constexpr uint8_t kEsc = 0x1B;
// Longer parameter strings than this are no key any terminal sends; the sequence is
// still read to its end and then dropped.
constexpr size_t kLongestSequence = 64;

// The modifier value of CSI forms is 1 + a bit mask. Caps Lock and Num Lock are states,
// not modifiers, and are masked off.
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool other = false;  // Super, Hyper, Meta

  static Modifiers fromValue(int value) {
    constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kLockStates = 64 | 128;
    const int bits = value > 1 ? (value - 1) & ~kLockStates : 0;
    return {(bits & kShift) != 0, (bits & kAlt) != 0, (bits & kCtrl) != 0,
            (bits & ~(kShift | kAlt | kCtrl)) != 0};
  }
  bool none() const { return !shift && !alt && !ctrl && !other; }
};

// A key with a Ctrl form on the PC keyboard (or None when it has none). Shift alone
// leaves the key as it is; Alt, Super and the like make a key the keyboard cannot give.
KeyEvent modified(Key plain, Key withCtrl, Modifiers mods) {
  if (mods.alt || mods.other) return KeyEvent::refused();
  if (mods.ctrl) return withCtrl == Key::None ? KeyEvent::refused() : KeyEvent::of(withCtrl);
  return KeyEvent::of(plain);
}

KeyEvent unmodified(Key plain, Modifiers mods) { return modified(plain, Key::None, mods); }

// Function keys: with any modifier they are other keys of the PC keyboard (Shift-F1 is
// not F1), none of which the program uses.
KeyEvent bare(Key key, Modifiers mods) { return mods.none() ? KeyEvent::of(key) : KeyEvent::refused(); }

// The control bytes that are PC keys; the others are Ctrl-letters the PC has no use for.
KeyEvent controlByteKey(uint8_t byte) {
  switch (byte) {
    case 0x0D: return KeyEvent::of(Key::Enter);
    case 0x0A: return KeyEvent::of(Key::CtrlEnter);  // Ctrl-J, the stand-in for Ctrl-Enter
    case 0x09: return KeyEvent::of(Key::Tab);
    case 0x08:
    case 0x7F: return KeyEvent::of(Key::Backspace);
    case 0x11: return KeyEvent::of(Key::CtrlQ);
    case 0x06: return KeyEvent::of(Key::CtrlF);
    case 0x03: return KeyEvent::of(Key::CtrlBreak);
    case 0x1C: return KeyEvent::of(Key::CtrlBackslash);
    case kEsc: return KeyEvent::of(Key::Esc);
    default: return KeyEvent::refused();
  }
}

KeyEvent characterKey(char32_t codePoint) {
  if (codePoint < 0x20 || codePoint == 0x7F) return controlByteKey(static_cast<uint8_t>(codePoint));
  const int cp437 = unicodeToCp437(codePoint);
  if (cp437 <= 0) return KeyEvent::refused();
  return KeyEvent::of(charKey(static_cast<uint8_t>(cp437)));
}

// The keypad keys of the kitty protocol, which it reports apart from the main keys.
KeyEvent kittyKeypadKey(int code, Modifiers mods) {
  constexpr int kKeypadZero = 57399, kKeypadNine = 57408;
  if (code >= kKeypadZero && code <= kKeypadNine)
    return unmodified(charKey(static_cast<uint8_t>('0' + code - kKeypadZero)), mods);
  switch (code) {
    case 57409: return unmodified(charKey('.'), mods);
    case 57410: return unmodified(charKey('/'), mods);
    case 57411: return unmodified(charKey('*'), mods);
    case 57412: return unmodified(Key::GreyMinus, mods);
    case 57413: return unmodified(Key::GreyPlus, mods);
    case 57414: return modified(Key::Enter, Key::CtrlEnter, mods);
    case 57415: return unmodified(charKey('='), mods);
    case 57416: return unmodified(charKey(','), mods);
    case 57417: return modified(Key::Left, Key::CtrlLeft, mods);
    case 57418: return modified(Key::Right, Key::CtrlRight, mods);
    case 57419: return unmodified(Key::Up, mods);
    case 57420: return unmodified(Key::Down, mods);
    case 57421: return modified(Key::PgUp, Key::CtrlPgUp, mods);
    case 57422: return modified(Key::PgDn, Key::CtrlPgDn, mods);
    case 57423: return modified(Key::Home, Key::CtrlHome, mods);
    case 57424: return modified(Key::End, Key::CtrlEnd, mods);
    case 57425: return unmodified(Key::Ins, mods);
    case 57426: return unmodified(Key::Del, mods);
    default: return KeyEvent::refused();
  }
}

bool isKittyModifierKey(int code) { return code >= 57441 && code <= 57454; }

// A key reported by its Unicode code point and modifiers: the kitty protocol's CSI u and
// xterm's modifyOtherKeys CSI 27;mods;code ~.
std::optional<KeyEvent> codePointKey(int code, Modifiers mods) {
  if (isKittyModifierKey(code)) return std::nullopt;  // Shift, Ctrl... pressed alone
  if (code >= 57344 && code <= 63743) return kittyKeypadKey(code, mods);
  switch (code) {
    case 13: return modified(Key::Enter, Key::CtrlEnter, mods);
    case 27: return modified(Key::Esc, Key::CtrlEsc, mods);
    case 9:
      if (mods.shift && !mods.ctrl && !mods.alt && !mods.other) return KeyEvent::of(Key::ShiftTab);
      return unmodified(Key::Tab, mods);
    case 8:
    case 127: return modified(Key::Backspace, Key::Backspace, mods);
    case 32:
      if (mods.shift && !mods.ctrl && !mods.alt && !mods.other) return KeyEvent::of(Key::ShiftSpace);
      return unmodified(charKey(' '), mods);
    default: break;
  }
  if (code <= 0 || code > 0x10FFFF || mods.alt || mods.other) return KeyEvent::refused();
  if (mods.ctrl) {
    // Ctrl with a letter or one of @ [ \ ] ^ _ is the control byte a PC gives for it, so
    // Ctrl-J, Ctrl-Q and Ctrl-C mean the same here as on every other terminal.
    const bool controllable = (code >= 0x40 && code <= 0x5F) || (code >= 0x61 && code <= 0x7A);
    return controllable ? controlByteKey(static_cast<uint8_t>(code & 0x1F)) : KeyEvent::refused();
  }
  if (mods.shift && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  return characterKey(static_cast<char32_t>(code));
}

// The parameters of a CSI sequence: numbers split by ';', each with ':' sub-parameters.
// An empty place is -1.
class CsiParameters {
 public:
  explicit CsiParameters(std::string_view text) {
    params_.emplace_back(1, -1);
    for (char c : text) {
      if (c == ';') {
        params_.emplace_back(1, -1);
      } else if (c == ':') {
        params_.back().push_back(-1);
      } else if (c >= '0' && c <= '9') {
        int& v = params_.back().back();
        if (v < 0) v = 0;
        if (v < 1'000'000) v = v * 10 + (c - '0');
      }
    }
  }
  int get(size_t index, int fallback, size_t sub = 0) const {
    if (index >= params_.size() || sub >= params_[index].size() || params_[index][sub] < 0) return fallback;
    return params_[index][sub];
  }
  Modifiers modifiers(size_t index) const { return Modifiers::fromValue(get(index, 1)); }

 private:
  std::vector<std::vector<int>> params_;
};

// The keys of CSI n ~ (and rxvt's CSI n ^, which is the same key with Ctrl).
std::optional<KeyEvent> tildeKey(int number, Modifiers mods) {
  switch (number) {
    case 1:
    case 7: return modified(Key::Home, Key::CtrlHome, mods);
    case 2: return unmodified(Key::Ins, mods);
    case 3: return unmodified(Key::Del, mods);
    case 4:
    case 8: return modified(Key::End, Key::CtrlEnd, mods);
    case 5: return modified(Key::PgUp, Key::CtrlPgUp, mods);
    case 6: return modified(Key::PgDn, Key::CtrlPgDn, mods);
    case 11: case 12: case 13: case 14: case 15:
      return bare(functionKey(number - 10), mods);
    case 17: case 18: case 19: case 20: case 21:
      return bare(functionKey(number - 11), mods);
    default:
      // F11 and beyond are keys, just not ones the program uses; anything else
      // (bracketed paste marks and the like) is no key at all.
      if (number >= 23 && number <= 34) return KeyEvent::refused();
      return std::nullopt;
  }
}

// The keys that xterm-like terminals end with a letter: CSI [1;mods] letter, SS3 letter.
std::optional<KeyEvent> letterKey(uint8_t letter, Modifiers mods) {
  switch (letter) {
    case 'A': return unmodified(Key::Up, mods);
    case 'B': return unmodified(Key::Down, mods);
    case 'C': return modified(Key::Right, Key::CtrlRight, mods);
    case 'D': return modified(Key::Left, Key::CtrlLeft, mods);
    case 'H': return modified(Key::Home, Key::CtrlHome, mods);
    case 'F': return modified(Key::End, Key::CtrlEnd, mods);
    case 'P': return bare(Key::F1, mods);
    case 'Q': return bare(Key::F2, mods);
    case 'R': return bare(Key::F3, mods);
    case 'S': return bare(Key::F4, mods);
    case 'Z': return KeyEvent::of(Key::ShiftTab);
    case 'E': return KeyEvent::refused();  // the keypad's middle key
    default: return std::nullopt;
  }
}

// The keypad in application mode (SS3 forms), and rxvt's Ctrl-arrows.
std::optional<KeyEvent> ss3OnlyKey(uint8_t letter) {
  if (letter >= 'p' && letter <= 'y') return KeyEvent::of(charKey(static_cast<uint8_t>('0' + letter - 'p')));
  switch (letter) {
    case 'M': return KeyEvent::of(Key::Enter);
    case 'k': return KeyEvent::of(Key::GreyPlus);
    case 'm': return KeyEvent::of(Key::GreyMinus);
    case 'j': return KeyEvent::of(charKey('*'));
    case 'o': return KeyEvent::of(charKey('/'));
    case 'n': return KeyEvent::of(charKey('.'));
    case 'l': return KeyEvent::of(charKey(','));
    case 'X': return KeyEvent::of(charKey('='));
    case 'c': return KeyEvent::of(Key::CtrlRight);
    case 'd': return KeyEvent::of(Key::CtrlLeft);
    case 'a':
    case 'b': return KeyEvent::refused();
    default: return std::nullopt;
  }
}

bool isFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool isParameterOrIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x3F; }

}  // namespace

std::string describe(const KeyEvent& event) {
  if (event.kind == KeyEvent::Kind::Refused) return "refused";
  if (isCharKey(event.key)) return "'" + std::string(cp437ToUtf8(keyChar(event.key))) + "'";
  return std::string(keyName(event.key));
}

void KeyParser::feed(std::string_view bytes, int64_t nowMs) {
  for (char c : bytes) feed(static_cast<uint8_t>(c), nowMs);
}

void KeyParser::feed(uint8_t byte, int64_t nowMs) {
  timeout(nowMs);
  lastByteMs_ = nowMs;
  if (state_ == State::Ground)
    start(byte);
  else
    continueSequence(byte);
}

void KeyParser::timeout(int64_t nowMs) {
  if (state_ == State::Ground || nowMs - lastByteMs_ < kEscTimeoutMs) return;
  if (state_ == State::Esc) emit(KeyEvent::of(Key::Esc));
  if (state_ == State::Utf8) emit(KeyEvent::refused());
  // An escape sequence cut short is dropped: its bytes are no characters.
  reset();
}

std::optional<int64_t> KeyParser::deadline() const {
  if (state_ == State::Ground) return std::nullopt;
  return lastByteMs_ + kEscTimeoutMs;
}

KeyEvent KeyParser::takeEvent() {
  const KeyEvent e = events_.front();
  events_.pop_front();
  return e;
}

void KeyParser::start(uint8_t byte) {
  pending_.clear();
  if (byte == kEsc) {
    state_ = State::Esc;
  } else if (byte >= 0x20 && byte < 0x7F) {
    emit(KeyEvent::of(charKey(byte)));
  } else if (byte < 0x80) {
    emit(controlByteKey(byte));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::Utf8;
    utf8Needed_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    pending_.push_back(static_cast<char>(byte));
  } else {
    emit(KeyEvent::refused());  // a byte that starts no UTF-8 character
  }
}

void KeyParser::continueSequence(uint8_t byte) {
  switch (state_) {
    case State::Esc:
      if (byte == '[') {
        state_ = State::Csi;
      } else if (byte == 'O') {
        state_ = State::Ss3;
      } else if (byte >= '1' && byte <= '9') {
        emit(KeyEvent::of(functionKey(byte - '0')));
        reset();
      } else if (byte == '0') {
        emit(KeyEvent::of(Key::F10));
        reset();
      } else if (byte == 'q' || byte == 'Q') {
        emit(KeyEvent::of(Key::CtrlEsc));
        reset();
      } else if (byte >= 0x20 && byte < 0x7F) {
        emit(KeyEvent::refused());  // Alt with a character
        reset();
      } else {
        // Esc and then a key of its own (Esc twice, Esc and Enter...).
        emit(KeyEvent::of(Key::Esc));
        reset();
        start(byte);
      }
      return;
    case State::Csi:
      if (pending_.empty() && byte == '[') {
        state_ = State::LinuxFunction;
      } else if (isFinalByte(byte)) {
        finishCsi(byte);
      } else if (isParameterOrIntermediate(byte)) {
        if (pending_.size() <= kLongestSequence) pending_.push_back(static_cast<char>(byte));
      } else {
        reset();  // a sequence broken off by another byte is dropped
        start(byte);
      }
      return;
    case State::LinuxFunction:
      if (byte >= 'A' && byte <= 'E') emit(KeyEvent::of(functionKey(byte - 'A' + 1)));
      reset();
      return;
    case State::Ss3:
      if (isFinalByte(byte)) {
        finishSs3(byte);
      } else if (isParameterOrIntermediate(byte)) {
        if (pending_.size() <= kLongestSequence) pending_.push_back(static_cast<char>(byte));
      } else {
        reset();
        start(byte);
      }
      return;
    case State::Utf8:
      if ((byte & 0xC0) != 0x80) {
        emit(KeyEvent::refused());
        reset();
        start(byte);
        return;
      }
      pending_.push_back(static_cast<char>(byte));
      if (--utf8Needed_ == 0) finishUtf8();
      return;
    case State::Ground:
      return;
  }
}

void KeyParser::finishCsi(uint8_t finalByte) {
  const std::string text = std::move(pending_);
  reset();
  const bool privateOrIntermediate =
      text.size() > kLongestSequence ||
      (!text.empty() && (text[0] == '<' || text[0] == '=' || text[0] == '>' || text[0] == '?')) ||
      text.find_first_of(" !\"#$%&'()*+,-./") != std::string::npos;
  if (privateOrIntermediate) return;  // replies to queries, and keys of no terminal
  const CsiParameters params(text);
  std::optional<KeyEvent> event;
  switch (finalByte) {
    case 'u':
      if (params.get(1, 1, 1) == 3) return;  // a key let go
      event = codePointKey(params.get(0, 0), params.modifiers(1));
      break;
    case '~':
      if (params.get(0, 0) == 27)
        event = codePointKey(params.get(2, 0), params.modifiers(1));
      else
        event = tildeKey(params.get(0, 0), params.modifiers(1));
      break;
    case '^': event = tildeKey(params.get(0, 0), Modifiers{.ctrl = true}); break;
    default: event = letterKey(finalByte, params.modifiers(1)); break;
  }
  if (event) emit(*event);
}

void KeyParser::finishSs3(uint8_t finalByte) {
  const std::string text = std::move(pending_);
  reset();
  // Old xterms put the modifiers straight after SS3 (ESC O 5 D).
  const Modifiers mods = Modifiers::fromValue(CsiParameters(text).get(0, 1));
  std::optional<KeyEvent> event = ss3OnlyKey(finalByte);
  if (!event) event = letterKey(finalByte, mods);
  if (event) emit(*event);
}

void KeyParser::finishUtf8() {
  size_t i = 0;
  const long cp = nextCodePoint(pending_, i);
  reset();
  emit(cp >= 0 ? characterKey(static_cast<char32_t>(cp)) : KeyEvent::refused());
}

}  // namespace domira
