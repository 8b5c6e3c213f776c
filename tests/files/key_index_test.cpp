// The key index on its own: a map that fills up grows, and the order stays bytewise.
#include "file_fixture.h"
#include "files/key_index.h"

namespace domira::testing {
namespace {

std::string entry(uint32_t n) {
  // Bytewise order differs from number order: the high byte varies fastest.
  return {static_cast<char>(n % 251), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

TEST(KeyIndex, AFullMapGrowsAndKeepsEveryEntry) {
  TempDirectory dir;
  RealFileIo io;
  KeyIndex keys(4, 64 << 10);  // room for a few pages only
  keys.setSyncWrites(false);
  ASSERT_EQ(keys.build(dir.path() / "TEST.K01", io, 0, nullptr, "layout", "header").text, "");
  constexpr uint32_t kEntries = 20000;
  for (uint32_t n = 1; n <= kEntries; ++n) {
    const std::string e = entry(n);
    ASSERT_EQ(keys.change(nullptr, &e).text, "") << n;
  }
  EXPECT_EQ(keys.entries(), kEntries);
  size_t walked = 0;
  std::string last;
  for (auto e = keys.first(); e; e = keys.after(*e), ++walked) {
    EXPECT_LT(last, *e);
    last = *e;
  }
  EXPECT_EQ(walked, kEntries);
  EXPECT_FALSE(keys.damaged());
}

}  // namespace
}  // namespace domira::testing
