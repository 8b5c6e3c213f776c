// The owning descriptor: each descriptor closed once, through the file system it came from.
#include "pc/file_handle.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/memory_file_io.h"

namespace domira {
namespace {

// Notes every descriptor handed to close, in order, so that a second close of the same one would
// show as a repeated number.
class ClosesCounted : public MemoryFileIo {
 public:
  int close(int fd) override {
    closed.push_back(fd);
    return MemoryFileIo::close(fd);
  }
  std::vector<int> closed;
};

TEST(FileHandle, EachDescriptorIsClosedOnceByItsLastOwner) {
  ClosesCounted io;
  int a = 0, b = 0;
  {
    FileHandle first(io, a = io.open("a", OpenMode::Fresh));
    // The number is stored while the handle is made, so it can still be compared once the handle
    // has given it away.
    FileHandle second(io, b = io.open("b", OpenMode::Fresh));
    FileHandle moved(std::move(first));
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(moved.fd(), a);
    moved = std::move(second);  // lets go of a
    EXPECT_EQ(io.closed, std::vector<int>{a});
    EXPECT_EQ(moved.fd(), b);
  }
  // Only `moved` still owned a descriptor at the end of the block; the two emptied handles added
  // nothing.
  EXPECT_EQ(io.closed, (std::vector<int>{a, b}));
}

TEST(FileHandle, AFailedOpenHoldsNothingAndSaysWhy) {
  ClosesCounted io;
  int error = 0;
  {
    FileHandle none = openFile(io, "missing", OpenMode::Existing, error);
    EXPECT_FALSE(none.isOpen());
    // Closing an empty handle gives 0 and does not reach the file system.
    EXPECT_EQ(none.close(), 0);
  }
  EXPECT_EQ(error, -ENOENT);
  EXPECT_TRUE(io.closed.empty());
}

}  // namespace
}  // namespace domira
