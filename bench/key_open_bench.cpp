// What OPEN costs at 1,000 and 1,000,000 household items, beside reading the files once:
// OPEN checks the key file's seal (one read of its pages) and the checksum of the data
// file that the key file noted at the last clean close (one read of the data file), then
// opens the key file. The ratios show how much more than those reads it takes. Warm
// cache: each is run once before it is timed.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "household_items.h"
#include "data/layouts.h"
#include "files/record_file.h"

namespace {

using namespace domira;
using Clock = std::chrono::steady_clock;

double secondsOf(const auto& work, int repeats) {
  work();
  const auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) work();
  return std::chrono::duration<double>(Clock::now() - start).count() / repeats;
}

void readOnce(const std::filesystem::path& path) {
  static std::vector<char> chunk(1 << 20);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (::read(fd, chunk.data(), chunk.size()) > 0) {
  }
  ::close(fd);
}

}  // namespace

// ITEMS.DAT of `count` household items with its key file built, in `dir`. The items are
// added in a directory in memory (/dev/shm where there is one), where each addition's key
// file commit costs little, and the data file is then copied over and its key file built.
void fill(const std::filesystem::path& dir, uint32_t count) {
  const std::filesystem::path scratch =
      (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
      ("domira-key-open-fill-" + std::to_string(getpid()));
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  {
    RecordFile items(fileDef(FileId::Items), scratch);
    items.setSyncWrites(false);
    items.create();
    addHouseholdItems(items, count);
    items.close();
  }
  std::filesystem::copy_file(scratch / "ITEMS.DAT", dir / "ITEMS.DAT");
  std::filesystem::remove_all(scratch);
  RecordFile items(fileDef(FileId::Items), dir);
  items.open();
  items.build();
  if (!items.errorText().empty()) {
    std::fprintf(stderr, "BUILD: %s\n", items.errorText().c_str());
    std::exit(2);
  }
  items.close();
}

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("domira-key-open-bench-" + std::to_string(getpid()));
  std::printf("%10s %12s %13s %14s %17s %12s %10s %10s\n", "items", "key file MB", "data file MB", "read key ms",
              "read key+data ms", "OPEN ms", "OPEN/key", "OPEN/both");
  for (uint32_t count : {1000u, 1000000u}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    fill(dir, count);
    const std::filesystem::path keyFile = dir / "ITEMS.K01";
    const int repeats = count > 100000 ? 5 : 200;
    const double read = secondsOf([&] { readOnce(keyFile); }, repeats);
    const double readBoth = secondsOf(
        [&] {
          readOnce(keyFile);
          readOnce(dir / "ITEMS.DAT");
        },
        repeats);
    RecordFile items(fileDef(FileId::Items), dir);
    const double open = secondsOf(
        [&] {
          items.open();
          if (items.errorCode() != 0) {
            std::fprintf(stderr, "OPEN: %s\n", items.errorText().c_str());
            std::exit(2);
          }
          items.close();
        },
        repeats);
    std::printf("%10u %12.1f %13.1f %14.3f %17.3f %12.3f %10.2f %10.2f\n", count, std::filesystem::file_size(keyFile) / 1e6,
                std::filesystem::file_size(dir / "ITEMS.DAT") / 1e6, read * 1e3, readBoth * 1e3, open * 1e3, open / read,
                open / readBoth);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
