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
