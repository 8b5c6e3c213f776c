// The PC's 25 x 80 text screen: cells of a code page 437 character and a text attribute
// (foreground in bits 0-3, background in bits 4-6, blink in bit 7), with the cursor.
// Rows and columns count from 1, as every screen of the system does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/code_page.h"

namespace domira {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

constexpr uint8_t attr(int foreground, int background, bool blink = false) {
  return static_cast<uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) | (blink ? 0x80 : 0));
}

namespace colour {
inline constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, LightGrey = 7,
                     DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11, LightRed = 12,
                     LightMagenta = 13, Yellow = 14, White = 15;
}

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  constexpr bool operator==(const Cell&) const = default;
};

// A rectangle of cells: its top-left cell and its size.
struct Area {
  int row = 1;
  int col = 1;
  int rows = 0;
  int cols = 0;
  constexpr bool empty() const { return rows <= 0 || cols <= 0; }
  constexpr bool operator==(const Area&) const = default;
};

struct Cursor {
  bool visible = false;
  int row = 1;
  int col = 1;
  bool insertShape = false;  // the cursor shape shows insert mode
  constexpr bool operator==(const Cursor&) const = default;
};

class CellScreen {
 public:
  CellScreen() { cells_.fill(Cell{}); }

  Cell& at(int row, int col) { return cells_[index(row, col)]; }
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  static bool contains(int row, int col) {
    return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
  }

  // Writes code page 437 bytes from (row, col) in one attribute, clipped at the screen edge.
  void put(int row, int col, std::string_view cp437, uint8_t attribute);
  void fill(Area area, Cell cell);

  Cursor cursor;

  // The characters of one row as code page 437 bytes, and as UTF-8 for readable tests.
  std::string rowBytes(int row) const;
  std::string rowText(int row) const;
  // The whole screen as 25 lines of UTF-8 text, and as 25 lines of attribute codes
  // (two hex digits per cell), for golden screens that stay readable.
  std::string text() const;
  std::string attributes() const;

  bool operator==(const CellScreen&) const = default;

 private:
  static size_t index(int row, int col);
  std::array<Cell, kScreenRows * kScreenCols> cells_;
};

}  // namespace domira
