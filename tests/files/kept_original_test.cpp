// The original of a file kept before a repair drops bytes of it.
#include "files/kept_original.h"

#include <sys/stat.h>

#include "file_fixture.h"

namespace domira::testing {
namespace {

TEST(KeptOriginal, IsAWholeOwnerOnlyCopyNamedForTheClock) {
  TempDirectory dir;
  const auto memo = dir.path() / "VALUABLE.MEM";
  std::vector<uint8_t> bytes(3 << 20);  // more than one chunk of the copy
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  writeFileBytes(memo, bytes);
  RealFileIo io;
  const ClockReading at{{2026, 12, 22}, (10 * 3600 + 15 * 60 + 0) * 100 + 42};

  std::filesystem::path first, second;
  std::filesystem::path again;
  ASSERT_TRUE(keepOriginal(io, memo, at, first).ok());
  ASSERT_TRUE(keepOriginal(io, memo, at, again).ok());
  EXPECT_EQ(first, dir.path() / "VALUABLE.MEM.damaged-20261222-101500");
  EXPECT_EQ(again, first);  // the same bytes are not kept twice
  std::vector<uint8_t> changed = bytes;
  changed[5] ^= 1;
  writeFileBytes(memo, changed);
  ASSERT_TRUE(keepOriginal(io, memo, at, second).ok());
  EXPECT_EQ(second, dir.path() / "VALUABLE.MEM.damaged-20261222-101500-2");  // the first is not written over
  EXPECT_EQ(fileBytes(first), bytes);
  EXPECT_EQ(fileBytes(second), changed);
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(KeptOriginal, AFailedCopyLeavesNothingBehind) {
  TempDirectory dir;
  const auto data = dir.path() / "ITEMS.DAT";
  writeFileBytes(data, std::vector<uint8_t>(5000, 'x'));
  FaultyFileIo io;
  io.strikeAt(2, FaultyFileIo::Fault::NoSpace);  // the first write of the copy
  std::filesystem::path kept;
  const FileStatus s = keepOriginal(io, data, ClockReading{{2026, 1, 2}, 0}, kept);
  EXPECT_EQ(s.text, "NO SPACE LEFT ON DEVICE - CANNOT KEEP THE DAMAGED FILE");
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_EQ(fileBytes(data).size(), 5000u);
}

}  // namespace
}  // namespace domira::testing
