/*
 * Text and rectangles are drawn into one array of cells and read back from it as strings. Drawing
 * clips quietly at the screen edges, while access through at() goes by index(), which throws for a
 * cell outside. The whole-screen dumps go row by row and end each row with a newline.
 */
#include "pc/cell_screen.h"

#include <stdexcept>
#include <string>

namespace domira {

size_t CellScreen::index(int row, int col) {
  if (!contains(row, col)) throw std::out_of_range("cell outside the screen");
  // Rows lie one after another: (2, 1) is cell 80 and (25, 80) is cell 1999, the last.
  return static_cast<size_t>((row - 1) * kScreenCols + (col - 1));
}

void CellScreen::put(int row, int col, std::string_view cp437, uint8_t attribute) {
  for (size_t i = 0; i < cp437.size(); ++i) {
    const int c = col + static_cast<int>(i);
    // Skips rather than stops, since text that starts left of column 1 can still reach the screen.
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
