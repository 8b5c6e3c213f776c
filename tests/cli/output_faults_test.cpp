// A command's result file when the disk fails under it: at every write, flush and rename
// the command fails and says why, and the name holds the old file or the whole new one,
// never a part; no temporary file is left beside it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "exchange/backup_archive.h"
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

using Writer = std::function<void(FaultyFileIo&, const std::filesystem::path& into)>;

// Runs `write` with a full disk at each of its changing calls in turn (and with each of
// its writes cut short), the file at `name` there before with other bytes.
void expectTheOldOrTheWholeFile(const Writer& write, const std::string& name, const std::string& message) {
  std::string whole;
  long calls = 0;
  {
    TempDirectory dir;
    FaultyFileIo io;
    write(io, dir.path() / name);
    calls = io.changingCalls();
    whole = contentsOf(dir.path() / name);
  }
  ASSERT_GE(calls, 5);  // made, written, flushed, renamed, its entry flushed
  for (const auto fault : {FaultyFileIo::Fault::NoSpace, FaultyFileIo::Fault::ShortWrite})
    for (long call = 1; call <= calls; ++call) {
      SCOPED_TRACE("fault at call " + std::to_string(call));
      TempDirectory dir;
      const auto path = dir.path() / name;
      std::ofstream(path) << "the old result";
      FaultyFileIo io;
      io.strikeAt(call, fault);
      const bool makingFails = call == 1 && fault == FaultyFileIo::Fault::NoSpace;
      try {
        write(io, path);
        // Only a write can be cut short: a fault planned past the last one never strikes.
        EXPECT_FALSE(io.struck()) << "a failed write reported success";
      } catch (const exchange::CommandFailed& e) {
        EXPECT_EQ(std::string(e.what()),
                  (makingFails ? "cannot create " : message) + path.string() + ": No space left on device");
      }
      const std::string now = contentsOf(path);
      EXPECT_TRUE(now == "the old result" || now == whole) << now.size() << " bytes";
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file is left";
    }
}

TEST(OutputFaults, AResultFileIsTheOldOneOrTheWholeNewOneAtAnyFault) {
  const std::string made(100000, 'x');
  expectTheOldOrTheWholeFile(
      [&](FaultyFileIo& io, const std::filesystem::path& path) {
        exchange::DurableFile out(path, OwnFiles(), &io);
        out.write(std::string_view(made).substr(0, made.size() / 2));
        out.write(std::string_view(made).substr(made.size() / 2));
        out.commit();
      },
      "out.csv", "cannot write ");
}

TEST(OutputFaults, ABackupIsTheOldOneOrTheWholeNewOneAtAnyFault) {
  TempDirectory data;
  std::ofstream(data.path() / "ITEMS.DAT") << std::string(200000, 'i');
  std::ofstream(data.path() / "ITEMS.JNL") << "a journal";
  expectTheOldOrTheWholeFile(
      [&](FaultyFileIo& io, const std::filesystem::path& path) {
        exchange::writeBackup(data.path(), {"ITEMS.DAT", "ITEMS.JNL"}, path, OwnFiles(), &io);
      },
      "home.tar", "cannot write ");
}

}  // namespace
}  // namespace domira::testing
