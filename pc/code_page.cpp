/*
 * Converts between code page 437 bytes and Unicode, with one table behind both directions. Going
 * out, a byte indexes the table. Coming back, nextCodePoint decodes the UTF-8 and unicodeToCp437
 * searches a sorted list built from the same table, which printable ASCII bypasses because its
 * codes are equal.
 */
#include "pc/code_page.h"

#include <algorithm>
#include <array>
#include <utility>

namespace domira {

namespace {

// Code page 437 as UTF-8, one entry per byte. Byte 0 is shown as a blank.
constexpr std::string_view kCp437[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

// The bytes outside printable ASCII by their code point, for the way back.
struct Reverse {
  // Takes 160 entries, the bytes 1 to 255 less the 95 printable ones. The last slot stays zero and
  // must be kept out of both the sort and the search, as it would break the order.
  std::array<std::pair<char32_t, uint8_t>, 256 - 0x5F> entries{};
  Reverse() {
    size_t n = 0;
    for (int b = 1; b < 256; ++b) {
      if (b >= 0x20 && b < 0x7F) continue;
      size_t i = 0;
      entries[n++] = {static_cast<char32_t>(nextCodePoint(kCp437[b], i)), static_cast<uint8_t>(b)};
    }
    std::sort(entries.begin(), entries.begin() + n);
  }
};

}  // namespace

std::string_view cp437ToUtf8(uint8_t ch) { return kCp437[ch]; }

int unicodeToCp437(char32_t cp) {
  // Control codes get no such shortcut: a newline is not in the list and gives -1.
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  static const Reverse reverse;
  const auto& e = reverse.entries;
  const auto end = e.begin() + (255 - 0x5F);
  const auto found = std::lower_bound(e.begin(), end, std::pair<char32_t, uint8_t>{cp, 0});
  return found != end && found->first == cp ? found->second : -1;
}

std::string utf8ToCp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    // Each call moves i by at least one byte, so broken input still ends the loop.
    const long cp = nextCodePoint(utf8, i);
    const int b = cp < 0 ? -1 : unicodeToCp437(static_cast<char32_t>(cp));
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

long nextCodePoint(std::string_view s, size_t& i) {
  // Reads without a check, so i must be below s.size().
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  const int extra = b0 >= 0xF0 && b0 < 0xF5 ? 3 : b0 >= 0xE0 && b0 < 0xF0 ? 2 : b0 >= 0xC2 && b0 < 0xE0 ? 1 : -1;
  if (extra < 0) return -1;
  // Keeps the lead byte's own bits: C3 A9 starts with 3, and the loop makes it 3 << 6 | 0x29 =
  // 0xE9.
  long cp = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks a sequence is not consumed, so E2 41 gives -1 and then 'A'.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  constexpr long kLeast[] = {0, 0x80, 0x800, 0x10000};
  // E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and is refused.
  if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

}  // namespace domira
