#include "pc/cell_screen.h"

#include <stdexcept>
#include <string>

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

char32_t decodeUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  char32_t cp = b0 & (0x3F >> extra);
  for (; extra > 0 && i < s.size(); --extra) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

char32_t firstCodePoint(std::string_view s) {
  size_t i = 0;
  return decodeUtf8(s, i);
}
}  // namespace

std::string_view cp437ToUtf8(uint8_t ch) { return kCp437[ch]; }

int unicodeToCp437(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  for (int b = 1; b < 256; ++b)
    if (b < 0x20 || b >= 0x7F)
      if (firstCodePoint(kCp437[b]) == cp) return b;
  return -1;
}

std::string utf8ToCp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const int b = unicodeToCp437(decodeUtf8(utf8, i));
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

size_t CellScreen::index(int row, int col) {
  if (!contains(row, col)) throw std::out_of_range("cell outside the screen");
  return static_cast<size_t>((row - 1) * kScreenCols + (col - 1));
}

void CellScreen::put(int row, int col, std::string_view cp437, uint8_t attribute) {
  for (size_t i = 0; i < cp437.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (!contains(row, c)) continue;
    at(row, c) = Cell{static_cast<uint8_t>(cp437[i]), attribute};
  }
}

void CellScreen::fill(Area area, Cell cell) {
  for (int r = area.row; r < area.row + area.rows; ++r)
    for (int c = area.col; c < area.col + area.cols; ++c)
      if (contains(r, c)) at(r, c) = cell;
}

std::string CellScreen::rowBytes(int row) const {
  std::string s;
  for (int c = 1; c <= kScreenCols; ++c) s.push_back(static_cast<char>(at(row, c).ch));
  return s;
}

std::string CellScreen::rowText(int row) const {
  std::string s;
  for (int c = 1; c <= kScreenCols; ++c) s += cp437ToUtf8(at(row, c).ch);
  return s;
}

std::string CellScreen::text() const {
  std::string s;
  for (int r = 1; r <= kScreenRows; ++r) s += rowText(r) + "\n";
  return s;
}

std::string CellScreen::attributes() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      s.push_back(kHex[at(r, c).attr >> 4]);
      s.push_back(kHex[at(r, c).attr & 0x0F]);
    }
    s.push_back('\n');
  }
  return s;
}

}  // namespace domira
