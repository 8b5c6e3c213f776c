/*
 * Feeds terminal bytes, each with a time in milliseconds, to a KeyParser and compares the key
 * events that come out with those expected. Bytes go in through feed, the passing of time through
 * timeout, and finished events are taken with takeEvent while hasEvent is true. An Esc byte may be
 * a key or the start of a sequence, so it is held until more bytes or the timeout settle it; the
 * helpers therefore call timeout once more before they collect the events. The table tests send
 * all bytes at one moment through parse, while parseTimed gives each byte its own time.
 */
#include "pc/key_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace domira {

// GoogleTest finds this printer through the namespace of its argument, so it must stand in domira
// itself; inside the unnamed namespace it would not be found, and failures would not use describe.
void PrintTo(const KeyEvent& event, std::ostream* os) { *os << describe(event); }

namespace {

using Events = std::vector<KeyEvent>;
constexpr KeyEvent k(Key key) { return KeyEvent::of(key); }
// The cast keeps a char above 0x7F from turning negative where char is signed.
constexpr KeyEvent ch(char c) { return KeyEvent::of(charKey(static_cast<uint8_t>(c))); }
constexpr KeyEvent kRefused = KeyEvent::refused();

std::string printable(std::string_view bytes) {
  std::string out;
  // Taken as unsigned, bytes from 0x80 up fall into the hex branch instead of comparing as
  // negative numbers.
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X ", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string described(const Events& events) {
  std::string out;
  for (const KeyEvent& e : events) out += describe(e) + " ";
  return out;
}

// Feeds all bytes at one moment, then lets the Esc timeout pass.
Events parse(std::string_view bytes) {
  KeyParser parser;
  parser.feed(bytes, 1000);
  // Reaching the limit exactly is enough to end a lone Esc or an unfinished sequence, so nothing
  // is left waiting when the events are collected.
  parser.timeout(1000 + KeyParser::kEscTimeoutMs);
  Events out;
  while (parser.hasEvent()) out.push_back(parser.takeEvent());
  return out;
}

struct Case {
  std::string bytes;
  Events expected;
  const char* what;
};

void expectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Events got = parse(c.bytes);
    EXPECT_EQ(got, c.expected) << c.what << ": input " << printable(c.bytes) << "gave " << described(got)
                               << "instead of " << described(c.expected);
  }
}

TEST(KeyParser, ReadsSingleBytes) {
  // A control byte is its letter's place in the alphabet: 0x11 is 17, Ctrl-Q, and 0x06 is Ctrl-F.
  // A key that the program cannot get yields a refused event, not silence, so the two must be told
  // apart in these tables.
  expectAll({
      {"a", {ch('a')}, "a letter"},
      {"Z~ ", {ch('Z'), ch('~'), ch(' ')}, "printable ASCII types itself"},
      {"\r", {k(Key::Enter)}, "CR is Enter"},
      {"\n", {k(Key::CtrlEnter)}, "LF (Ctrl-J) stands in for Ctrl-Enter"},
      {"\t", {k(Key::Tab)}, "Tab"},
      {"\x7F", {k(Key::Backspace)}, "DEL is Backspace"},
      {"\x08", {k(Key::Backspace)}, "BS is Backspace"},
      {"\x11", {k(Key::CtrlQ)}, "Ctrl-Q"},
      {"\x06", {k(Key::CtrlF)}, "Ctrl-F"},
      {"\x03", {k(Key::CtrlBreak)}, "Ctrl-C is Ctrl-Break"},
      {"\x1C", {k(Key::CtrlBackslash)}, "Ctrl-\\"},
      {"\x01", {kRefused}, "Ctrl-A is no PC key"},
      {"\x1B", {k(Key::Esc)}, "a lone Esc, once the timeout has passed"},
  });
}

TEST(KeyParser, ReadsXtermVteTmuxAndLinuxConsoleSequences) {
  // The number after the semicolon is 1 plus the modifiers, with Shift 1, Alt 2 and Ctrl 4: 5 is
  // Ctrl and 3 is Alt. In the Linux console's F1 to F5 the second [ would by the usual rule end
  // the sequence, so the parser has to read one byte more there, or a letter would be typed.
  expectAll({
      {"\x1B[A\x1B[B\x1B[C\x1B[D", {k(Key::Up), k(Key::Down), k(Key::Right), k(Key::Left)}, "CSI arrows"},
      {"\x1BOA\x1BOB\x1BOC\x1BOD", {k(Key::Up), k(Key::Down), k(Key::Right), k(Key::Left)}, "SS3 arrows"},
      {"\x1B[H\x1B[F", {k(Key::Home), k(Key::End)}, "CSI Home, End"},
      {"\x1BOH\x1BOF", {k(Key::Home), k(Key::End)}, "SS3 Home, End"},
      {"\x1B[1~\x1B[4~", {k(Key::Home), k(Key::End)}, "Home, End of the Linux console and tmux"},
      {"\x1B[7~\x1B[8~", {k(Key::Home), k(Key::End)}, "rxvt Home, End"},
      {"\x1B[5~\x1B[6~", {k(Key::PgUp), k(Key::PgDn)}, "PgUp, PgDn"},
      {"\x1B[5;5~\x1B[6;5~", {k(Key::CtrlPgUp), k(Key::CtrlPgDn)}, "Ctrl-PgUp, Ctrl-PgDn"},
      {"\x1B[5^\x1B[6^\x1B[7^\x1B[8^", {k(Key::CtrlPgUp), k(Key::CtrlPgDn), k(Key::CtrlHome), k(Key::CtrlEnd)},
       "rxvt Ctrl forms"},
      {"\x1B[2~\x1B[3~", {k(Key::Ins), k(Key::Del)}, "Ins, Del"},
      {"\x1BOP\x1BOQ\x1BOR\x1BOS", {k(Key::F1), k(Key::F2), k(Key::F3), k(Key::F4)}, "SS3 F1-F4"},
      {"\x1B[11~\x1B[12~\x1B[13~\x1B[14~", {k(Key::F1), k(Key::F2), k(Key::F3), k(Key::F4)}, "CSI F1-F4"},
      {"\x1B[15~\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~",
       {k(Key::F5), k(Key::F6), k(Key::F7), k(Key::F8), k(Key::F9), k(Key::F10)}, "F5-F10"},
      {"\x1B[[A\x1B[[B\x1B[[C\x1B[[D\x1B[[E", {k(Key::F1), k(Key::F2), k(Key::F3), k(Key::F4), k(Key::F5)},
       "Linux console F1-F5"},
      {"\x1B[Z", {k(Key::ShiftTab)}, "Shift-Tab"},
      {"\x1B[1;5D\x1B[1;5C", {k(Key::CtrlLeft), k(Key::CtrlRight)}, "Ctrl-Left, Ctrl-Right"},
      {"\x1B[1;5H\x1B[1;5F", {k(Key::CtrlHome), k(Key::CtrlEnd)}, "Ctrl-Home, Ctrl-End"},
      {"\x1BOd\x1BOc", {k(Key::CtrlLeft), k(Key::CtrlRight)}, "rxvt Ctrl-Left, Ctrl-Right"},
      {"\x1B[1;2A", {k(Key::Up)}, "Shift leaves a key as it is"},
      {"\x1B[1;5A\x1B[1;3C\x1B[23~\x1B[1;2P", {kRefused, kRefused, kRefused, kRefused},
       "Ctrl-Up, Alt-Right, F11, Shift-F1: keys the PC program cannot get"},
      {"\x1BOk\x1BOm\x1BOM\x1BOp\x1BOy", {k(Key::GreyPlus), k(Key::GreyMinus), k(Key::Enter), ch('0'), ch('9')},
       "keypad in application mode"},
  });
}

TEST(KeyParser, ReadsModifiedKeyReports) {
  // The u form puts the key code before the modifiers, the form starting with 27 puts it after
  // them: 13;5u and 27;5;13~ are the same key. Caps Lock adds 64 and Num Lock 128, so 197 less 1
  // is 128 + 64 + 4, which leaves Ctrl. After a colon, 2 marks a repeat and 3 a release; a release
  // must yield nothing, or each press would count twice.
  expectAll({
      {"\x1B[13;5u", {k(Key::CtrlEnter)}, "kitty Ctrl-Enter"},
      {"\x1B[27;5;13~", {k(Key::CtrlEnter)}, "modifyOtherKeys Ctrl-Enter"},
      {"\x1B[27;5u", {k(Key::CtrlEsc)}, "kitty Ctrl-Esc"},
      {"\x1B[27;5;27~", {k(Key::CtrlEsc)}, "modifyOtherKeys Ctrl-Esc"},
      {"\x1B[27u\x1B[13u\x1B[9u\x1B[127u", {k(Key::Esc), k(Key::Enter), k(Key::Tab), k(Key::Backspace)},
       "kitty Esc, Enter, Tab, Backspace"},
      {"\x1B[9;2u", {k(Key::ShiftTab)}, "kitty Shift-Tab"},
      {"\x1B[13;69u", {k(Key::CtrlEnter)}, "Ctrl-Enter with Caps Lock on (64 masked off)"},
      {"\x1B[13;133u", {k(Key::CtrlEnter)}, "Ctrl-Enter with Num Lock on (128 masked off)"},
      {"\x1B[13;197u", {k(Key::CtrlEnter)}, "Ctrl-Enter with both locks on"},
      {"\x1B[1;69D\x1B[5;129~", {k(Key::CtrlLeft), k(Key::PgUp)}, "locks masked off the legacy forms too"},
      {"\x1B[113;5u\x1B[27;5;113~", {k(Key::CtrlQ), k(Key::CtrlQ)}, "Ctrl-Q, both forms"},
      {"\x1B[102;5u\x1B[27;5;102~\x1B[70;5u", {k(Key::CtrlF), k(Key::CtrlF), k(Key::CtrlF)}, "Ctrl-F, both forms and with Shift's letter"},
      {"\x1B[99;5u", {k(Key::CtrlBreak)}, "kitty Ctrl-C"},
      {"\x1B[106;5u", {k(Key::CtrlEnter)}, "kitty Ctrl-J is still the Ctrl-Enter stand-in"},
      {"\x1B[92;5u", {k(Key::CtrlBackslash)}, "kitty Ctrl-\\"},
      {"\x1B[97;2u\x1B[27;2;65~", {ch('A'), ch('A')}, "Shift with a letter"},
      {"\x1B[32;2u\x1B[27;2;32~", {k(Key::ShiftSpace), k(Key::ShiftSpace)}, "Shift-Space"},
      {"\x1B[97;3u\x1B[97;9u\x1B[32;5u", {kRefused, kRefused, kRefused}, "Alt-a, Super-a, Ctrl-Space"},
      {"\x1B[233u", {KeyEvent::of(charKey(0x82))}, "kitty é, taken in code page 437"},
      {"\x1B[57399;129u\x1B[57413;129u\x1B[57412u\x1B[57414;5u",
       {ch('0'), k(Key::GreyPlus), k(Key::GreyMinus), k(Key::CtrlEnter)}, "kitty keypad 0, +, -, Ctrl-Enter"},
      {"\x1B[57421;5u\x1B[57417u", {k(Key::CtrlPgUp), k(Key::Left)}, "kitty keypad with Num Lock off"},
      {"\x1B[57441;2u", {}, "Shift pressed alone is no key"},
      {"\x1B[13;5:3u", {}, "a key let go is no key"},
      {"\x1B[13;5:2u", {k(Key::CtrlEnter)}, "a repeated key counts again"},
      {"\x1B[97:65;2u", {ch('A')}, "alternate key codes are ignored"},
  });
}

TEST(KeyParser, TakesTheStandInsThatWorkEverywhere) {
  // The digit cases are split after \x1B because a hex escape in C++ takes in every hex digit that
  // follows: unsplit, the 1 would become part of the escape. The letter q is no hex digit and
  // needs no split.
  expectAll({
      {"\x1B" "1", {k(Key::F1)}, "Esc 1 is F1"},
      {"\x1B" "9", {k(Key::F9)}, "Esc 9 is F9"},
      {"\x1B" "0", {k(Key::F10)}, "Esc 0 is F10"},
      {"\x1Bq", {k(Key::CtrlEsc)}, "Esc q is Ctrl-Esc"},
  });
}

TEST(KeyParser, SwallowsWhatIsNoKey) {
  // An empty list means that the bytes vanish without even a refused event, as fits reports the
  // user did not type. The overlong sequence has to be skipped up to its final ~, or its digits
  // would come out as typed text. A new Esc breaks off a sequence and starts another, but after a
  // lone Esc it first makes that one a key.
  expectAll({
      {"\x1B[?1u", {}, "the kitty protocol's answer to a query"},
      {"\x1B[>1;2;3c", {}, "a device attributes report"},
      {"\x1B[12;40$y", {}, "a sequence with an intermediate byte"},
      {"\x1B[99X" "a", {ch('a')}, "an unknown final byte, then a letter that is still typed"},
      {"\x1B[200~", {}, "a bracketed-paste mark"},
      {"\x1B[" + std::string(200, '1') + "~" "b", {ch('b')}, "an overlong sequence is dropped whole"},
      {"\x1B[1;5", {}, "a sequence cut short by the timeout"},
      {"\x1B[1\x1B[A", {k(Key::Up)}, "a sequence broken off by the next one"},
      {"\x1Bx", {kRefused}, "Alt-x"},
      {"\x1B\x1B[A", {k(Key::Esc), k(Key::Up)}, "Esc, then Up"},
      {"\x1B\x1B", {k(Key::Esc), k(Key::Esc)}, "Esc twice"},
      {"\x1B\r", {k(Key::Esc), k(Key::Enter)}, "Esc, then Enter"},
  });
}

TEST(KeyParser, TakesUtf8InCodePage437OrRefusesIt) {
  // A broken character costs one refusal, and the byte that broke it is read afresh, so the a
  // after \xC3 is still typed. The surrogate is refused once for its three bytes, while in the
  // overlong pair each byte is refused by itself.
  expectAll({
      {"\xC3\xA9", {KeyEvent::of(charKey(0x82))}, "é"},
      {"\xC3\x9C" "x", {KeyEvent::of(charKey(0x9A)), ch('x')}, "Ü, then x"},
      {"\xE2\x96\x91", {KeyEvent::of(charKey(0xB0))}, "the light shade block"},
      {"\xCE\xB1", {KeyEvent::of(charKey(0xE0))}, "Greek alpha"},
      {"\xE2\x82\xAC", {kRefused}, "the euro sign is not in code page 437"},
      {"\xF0\x9F\x98\x80", {kRefused}, "an emoji"},
      {"\xC3" "a", {kRefused, ch('a')}, "a character broken off"},
      {"\xC3", {kRefused}, "a character cut short by the timeout"},
      {"\x80\xFF", {kRefused, kRefused}, "bytes that start no character"},
      {"\xC0\xAF", {kRefused, kRefused}, "an overlong encoding"},
      {"\xED\xA0\x80", {kRefused}, "a surrogate"},
  });
}

// Bytes fed one at a time at the given moments; the timeout is checked at `end`.
Events parseTimed(std::vector<std::pair<char, int64_t>> bytes, int64_t end) {
  KeyParser parser;
  for (auto [byte, at] : bytes) {
    // Time is brought up to the byte's moment before the byte goes in. In the other order an Esc
    // whose time had run out could still join with the new byte, and a late 1 would make F1.
    parser.timeout(at);
    parser.feed(static_cast<uint8_t>(byte), at);
  }
  parser.timeout(end);
  Events out;
  while (parser.hasEvent()) out.push_back(parser.takeEvent());
  return out;
}

TEST(KeyParser, EndsALoneEscAfterTheTimeout) {
  constexpr int64_t t = 5000;
  constexpr int64_t limit = KeyParser::kEscTimeoutMs;
  // The three checks that follow pin the limit to the millisecond: at limit - 1 the Esc still
  // waits and a digit still makes F1, at limit it is a key by itself.
  EXPECT_EQ(parseTimed({{'\x1B', t}}, t + limit - 1), Events{}) << "still waiting just before the timeout";
  EXPECT_EQ(parseTimed({{'\x1B', t}}, t + limit), Events{k(Key::Esc)}) << "Esc once the timeout is reached";
  EXPECT_EQ(parseTimed({{'\x1B', t}, {'1', t + limit - 1}}, t + 1000), Events{k(Key::F1)})
      << "a digit just inside the timeout makes F1";
  EXPECT_EQ(parseTimed({{'\x1B', t}, {'1', t + limit}}, t + 1000), (Events{k(Key::Esc), ch('1')}))
      << "a digit at the timeout is Esc and the digit";
  EXPECT_EQ(parseTimed({{'\x1B', t}, {'q', t + limit + 50}}, t + 1000), (Events{k(Key::Esc), ch('q')}))
      << "Esc, then q typed later, is no Ctrl-Esc";
  // The A comes 120 ms after the Esc but only 60 ms after the [, and it is the second gap that
  // counts.
  EXPECT_EQ(parseTimed({{'\x1B', t}, {'[', t + 60}, {'A', t + 120}}, t + 1000), Events{k(Key::Up)})
      << "the timeout counts from the last byte of a sequence";
}

TEST(KeyParser, SaysWhenItMustBeWokenUp) {
  KeyParser parser;
  // No deadline means that nothing is held back, so a caller may wait for input without a time
  // limit.
  EXPECT_FALSE(parser.deadline());
  parser.feed(0x1B, 700);
  EXPECT_EQ(parser.deadline(), 700 + KeyParser::kEscTimeoutMs);
  parser.feed('[', 720);
  // The second byte moves the deadline from 700 to 720 plus the timeout; a caller that kept the
  // old one would wake too early.
  EXPECT_EQ(parser.deadline(), 720 + KeyParser::kEscTimeoutMs);
  parser.feed('A', 730);
  // The final byte completes the sequence, so the event is ready at once, without a call of
  // timeout.
  EXPECT_FALSE(parser.deadline());
  ASSERT_TRUE(parser.hasEvent());
  EXPECT_EQ(parser.takeEvent(), k(Key::Up));
  EXPECT_FALSE(parser.hasEvent());
}

}  // namespace
}  // namespace domira

namespace domira {
namespace {

// Whatever bytes come, at whatever pace, the parser yields only keys the program knows
// and never stays waiting once the timeout has passed.
TEST(KeyParser, TakesAnyBytesAtAnyPace) {
  // These bytes start, continue and end escape sequences and UTF-8 characters, so random picks run
  // into half-finished and broken forms far more often than picks from all 256 values would.
  const std::string alphabet = "\x1b[O;:~u^1235790qAZHabj\r\n\x7f\x03\xC3\xA9\xE2\x82\xAC\xF0\x80";
  uint32_t seed = 12345;
  auto random = [&seed](uint32_t below) {
    // Unsigned arithmetic wraps round by definition, so the row of numbers is the same everywhere.
    // The lowest 8 bits are dropped because in a generator of this kind they repeat after short
    // periods.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  for (int run = 0; run < 200; ++run) {
    KeyParser parser;
    int64_t now = 0;
    for (int i = 0; i < 200; ++i) {
      // About three bytes in four come at the same moment as the one before. The others follow
      // after a gap of up to nearly one and a half timeouts, so both joined and expired sequences
      // occur.
      now += random(4) == 0 ? random(3 * KeyParser::kEscTimeoutMs / 2) : 0;
      parser.timeout(now);
      parser.feed(static_cast<uint8_t>(alphabet[random(static_cast<uint32_t>(alphabet.size()))]), now);
    }
    // `now` is the time of the last byte, so whatever is still held has reached its limit here and
    // must be let go.
    parser.timeout(now + KeyParser::kEscTimeoutMs);
    EXPECT_FALSE(parser.deadline()) << "run " << run;
    while (parser.hasEvent()) {
      const KeyEvent e = parser.takeEvent();
      // A refused event stands for no key, so it has no code to check.
      if (e.kind == KeyEvent::Kind::Refused) continue;
      const auto code = static_cast<uint16_t>(e.key);
      // Allowed are the character codes 1 to 255 and the named keys from Esc to F10; a code of 0
      // would fail.
      EXPECT_TRUE((code >= 1 && code <= 255) || (e.key >= Key::Esc && e.key <= Key::F10)) << "run " << run;
    }
  }
}

}  // namespace
}  // namespace domira
