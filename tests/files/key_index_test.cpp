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

// Entries added and taken out again before the run commits (a batch taken back) leave
// pages that LMDB counts but never wrote, past the end of the file: the clean close still
// seals the file, and the next open trusts it.
TEST(KeyIndex, PagesTakenAndGivenBackUnwrittenAreSealed) {
  for (const uint32_t taken : {1000u, 3000u, 8000u}) {
    SCOPED_TRACE(taken);
    TempDirectory dir;
    RealFileIo io;
    const auto path = dir.path() / "TEST.K01";
    constexpr size_t kWidth = 40;
    const auto wide = [](uint32_t n) { return entry(n) + std::string(kWidth - 4, 'x'); };
    KeyIndex keys(kWidth);
    keys.setSyncWrites(false);
    ASSERT_EQ(keys.build(path, io, 0, nullptr, "layout", "header").text, "");
    const std::string kept = wide(1);
    ASSERT_EQ(keys.change(nullptr, &kept).text, "");
    ASSERT_EQ(keys.markClean("header").text, "");
    for (uint32_t n = 2; n <= taken + 1; ++n) {
      const std::string e = wide(n);
      ASSERT_EQ(keys.change(nullptr, &e).text, "") << n;
    }
    for (uint32_t n = 2; n <= taken + 1; ++n) {
      const std::string e = wide(n);
      ASSERT_EQ(keys.change(&e, nullptr).text, "") << n;
    }
    EXPECT_EQ(keys.markClean("header").text, "");
    keys.close();

    KeyIndex again(kWidth);
    ASSERT_EQ(again.open(path).text, "");
    EXPECT_TRUE(again.sealed());
    EXPECT_EQ(again.entries(), 1u);
    EXPECT_EQ(again.first(), kept);
  }
}

}  // namespace
// An import adds many records in no key order, which would split key pages part empty;
// once the batch is committed the key file is no larger than a fresh build makes it, give
// or take a little, and lists every record: a large batch into an empty file, and a batch
// small beside the file's records (its entries put in one by one).
TEST(KeyIndex, AKeyFileAfterABatchInNoOrderIsAsSmallAsABuiltOne) {
  struct Case {
    uint32_t before, added;
  };
  for (const Case c : {Case{0, 30000}, Case{8192, 1024}, Case{60000, 100}, Case{100, 12}}) {
    SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.added));
    FileFixture fx;
    RecordFile& f = fx.created(FileId::Items);
    f.setSyncWrites(false);
    f.beginBatch();
    for (uint32_t i = 0; i < c.before; ++i) addItem(f, "ITEM " + std::to_string(100000 + 2 * i), "DEN");
    f.commitBatch();
    f.beginBatch();
    for (uint32_t i = 0; i < c.added; ++i)
      addItem(f, "ITEM " + std::to_string(100001 + 2 * ((i * 7919u) % c.added) * std::max(1u, c.before / c.added)), "DEN");
    f.commitBatch();
    ASSERT_EQ(f.errorText(), "");
    f.close();
    const auto grown = std::filesystem::file_size(fx.path("ITEMS.K01"));
    std::filesystem::remove(fx.path("ITEMS.K01"));
    RecordFile& g = fx.reopened(FileId::Items);
    EXPECT_EQ(g.records(), c.before + c.added);
    EXPECT_EQ(g.consistencyProblems(), "");
    g.close();
    const auto built = std::filesystem::file_size(fx.path("ITEMS.K01"));
    EXPECT_LE(grown, built * 12 / 10) << grown << " bytes against " << built;
  }
}

}  // namespace domira::testing
