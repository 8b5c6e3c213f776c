#include "pc/code_page.h"

#include <gtest/gtest.h>

namespace domira {
namespace {

// The table and its reverse agree for every byte the screen can show, so a character typed
// or imported comes back as the byte it was shown as.
TEST(CodePage, EveryByteComesBackFromItsUnicodeForm) {
  for (int b = 1; b < 256; ++b) {
    size_t i = 0;
    const std::string_view shown = cp437ToUtf8(static_cast<uint8_t>(b));
    const long cp = nextCodePoint(shown, i);
    ASSERT_EQ(i, shown.size()) << "byte " << b;
    EXPECT_EQ(unicodeToCp437(static_cast<char32_t>(cp)), b) << "byte " << b;
  }
  EXPECT_EQ(unicodeToCp437(U'€'), -1);
}

TEST(CodePage, TheDecoderRefusesWhatIsNotUtf8) {
  struct Case {
    std::string_view bytes;
    long first;
    size_t after;
  } const cases[] = {
      {"A", 'A', 1},
      {"\xC3\xBC", 0xFC, 2},          // ü
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\x80", -1, 1},                // a continuation byte alone
      {"\xC0\xAF", -1, 1},            // overlong
      {"\xE2\x82", -1, 3},            // cut short
      {"\xED\xA0\x80", -1, 3},        // a surrogate
      {"\xF4\x90\x80\x80", -1, 4},    // past U+10FFFF
  };
  for (const Case& c : cases) {
    size_t i = 0;
    EXPECT_EQ(nextCodePoint(c.bytes, i), c.first) << testing::PrintToString(std::string(c.bytes));
    if (c.first >= 0) {
      EXPECT_EQ(i, c.after);
    }
  }
  EXPECT_EQ(utf8ToCp437("M\xC3\xBCller \x80"), "M\x81ller ?");
}

}  // namespace
}  // namespace domira
