// A command's result file when the disk fails under it: at every write, flush and rename
// the command fails and says why, and the name holds the old file or the whole new one,
// never a part; no temporary file is left beside it.
#include <gtest/gtest.h>

#include <fstream>

#include "exchange/failure.h"
#include "exchange/output_file.h"
#include "testing/faulty_file_io.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeThrough(FaultyFileIo& io, const std::filesystem::path& path, std::string_view bytes) {
  exchange::DurableFile out(path, OwnFiles(), &io);
  out.write(bytes.substr(0, bytes.size() / 2));
  out.write(bytes.substr(bytes.size() / 2));
  out.commit();
}

TEST(OutputFaults, AResultFileIsTheOldOneOrTheWholeNewOneAtAnyFault) {
  const std::string made(100000, 'x');
  long calls = 0;
  {
    TempDirectory dir;
    FaultyFileIo io;
    writeThrough(io, dir.path() / "out.csv", made);
    calls = io.changingCalls();
    ASSERT_EQ(contentsOf(dir.path() / "out.csv"), made);
  }
  ASSERT_GE(calls, 5);  // made, written twice, flushed, renamed, its entry flushed
  for (const auto fault : {FaultyFileIo::Fault::NoSpace, FaultyFileIo::Fault::ShortWrite})
    for (long call = 1; call <= calls; ++call) {
      SCOPED_TRACE("fault at call " + std::to_string(call));
      TempDirectory dir;
      const auto path = dir.path() / "out.csv";
      std::ofstream(path) << "the old result";
      FaultyFileIo io;
      io.strikeAt(call, fault);
      const bool makingFails = call == 1 && fault == FaultyFileIo::Fault::NoSpace;
      try {
        writeThrough(io, path, made);
        // Only a write can be cut short: a fault planned past the last one never strikes.
        EXPECT_FALSE(io.struck()) << "a failed write reported success";
      } catch (const exchange::CommandFailed& e) {
        EXPECT_EQ(std::string(e.what()),
                  (makingFails ? "cannot create " : "cannot write ") + path.string() + ": No space left on device");
      }
      const std::string now = contentsOf(path);
      EXPECT_TRUE(now == "the old result" || now == made) << now.size() << " bytes";
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file is left";
    }
}

}  // namespace
}  // namespace domira::testing
