// Golden screens: the 25 rows of characters and the 25 rows of attributes (two hex digits
// per cell) of a screen, kept as a readable text file under tests/screens/golden/. Set
// DOMIRA_WRITE_GOLDEN=1 to write the files from the screens the tests see.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pc/cell_screen.h"

namespace domira::testing {

// The text of `width` cells from (row, col) in UTF-8, and whether all of them have
// `attribute`.
inline std::string cells(const CellScreen& s, int row, int col, int width) {
  std::string out;
  for (int c = col; c < col + width; ++c) out += cp437ToUtf8(s.at(row, c).ch);
  return out;
}
inline bool allIn(const CellScreen& s, int row, int col, int width, uint8_t attribute) {
  for (int c = col; c < col + width; ++c)
    if (s.at(row, c).attr != attribute) return false;
  return true;
}

inline std::string goldenText(const CellScreen& screen) {
  return "characters\n" + screen.text() + "attributes\n" + screen.attributes();
}

inline ::testing::AssertionResult matchesGolden(const CellScreen& screen, const std::string& name) {
  const std::filesystem::path file = std::filesystem::path(DOMIRA_GOLDEN_DIR) / (name + ".txt");
  const std::string actual = goldenText(screen);
  if (std::getenv("DOMIRA_WRITE_GOLDEN")) {
    std::ofstream(file, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no golden screen " << file;
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs from " << file << "; it is now:\n" << actual;
}

}  // namespace domira::testing
