// Attaching 1,000 photos of 3 MB each to 1,000 items, every attach flushed as the program
// makes it, beside the least such a copy can cost on the same disk: the same bytes copied
// into a new file and flushed, then renamed into place and the folder flushed. Peak memory
// is taken after the first 100 attaches and after all 1,000: the photo is copied and
// hashed in pieces, so it stays flat.
// Usage: attach_bench [directory on the disk to measure, default the temporary directory]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "attachments/attachment_store.h"

namespace {

using namespace domira;
namespace fs = std::filesystem;
using Timer = std::chrono::steady_clock;

constexpr int kPhotos = 1000;
constexpr size_t kPhotoBytes = 3u << 20;

void fail(const std::string& what) {
  std::fprintf(stderr, "attach_bench: %s\n", what.c_str());
  std::exit(2);
}

long peakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A photo of 3 MB: a JPEG's first bytes, then bytes that differ from one photo to the next.
void writePhoto(const fs::path& path, int n, std::vector<uint8_t>& bytes) {
  bytes.assign(kPhotoBytes, 0);
  const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0};
  std::memcpy(bytes.data(), head, sizeof head);
  uint32_t x = 2463534242u + static_cast<uint32_t>(n) * 2654435761u;
  for (size_t i = sizeof head; i < bytes.size(); ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    bytes[i] = static_cast<uint8_t>(x);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("cannot write a photo");
  ::close(fd);
}

// The floor: the photo copied into a new file in 1 MB pieces, flushed, renamed, the folder
// flushed.
void copyDurably(const fs::path& from, const fs::path& folder, int n) {
  const fs::path incoming = folder / ("copy-" + std::to_string(n) + ".new");
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(incoming.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (in < 0 || out < 0) fail("cannot copy");
  std::vector<char> piece(1 << 20);
  for (ssize_t got; (got = ::read(in, piece.data(), piece.size())) > 0;)
    if (::write(out, piece.data(), static_cast<size_t>(got)) != got) fail("cannot copy");
  ::fsync(out);
  ::close(out);
  ::close(in);
  fs::rename(incoming, folder / ("copy-" + std::to_string(n)));
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ::fsync(dir);
  ::close(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path root = base / ("attach-bench-" + std::to_string(::getpid()));
  const fs::path data = root / "data", photos = root / "photos", copies = root / "copies";
  fs::create_directories(data);
  fs::create_directories(photos);
  fs::create_directories(copies);
  std::vector<uint8_t> bytes;
  double attachSeconds = 0, copySeconds = 0;
  long peakAfter100 = 0;
  {
    AttachmentStore store(data);
    for (int n = 1; n <= kPhotos; ++n) {
      const fs::path photo = photos / ("IMG_" + std::to_string(n) + ".jpg");
      writePhoto(photo, n, bytes);
      // Taken in turns, so that neither finds the photo in the page cache the other left.
      const auto t0 = Timer::now();
      if (FileStatus s = store.attach(FileId::Items, static_cast<uint32_t>(n), photo); !s.ok()) fail(s.text);
      const auto t1 = Timer::now();
      copyDurably(photo, copies, n);
      const auto t2 = Timer::now();
      attachSeconds += std::chrono::duration<double>(t1 - t0).count();
      copySeconds += std::chrono::duration<double>(t2 - t1).count();
      fs::remove(photo);
      fs::remove(copies / ("copy-" + std::to_string(n)));
      if (n == 100) peakAfter100 = peakKilobytes();
    }
    if (store.all(FileId::Items).size() != kPhotos) fail("not every photo is in the index");
  }
  const long peakAfterAll = peakKilobytes();
  std::printf("| attach of a 3 MB photo, flushed (1,000 in turn) | %.1f ms | %.1f ms copy, flush, rename | %.2f |\n",
              attachSeconds * 1000 / kPhotos, copySeconds * 1000 / kPhotos, attachSeconds / copySeconds);
  std::printf("| peak memory after 100 attaches / after 1,000 | %ld KB | %ld KB | %.2f |\n", peakAfter100, peakAfterAll,
              static_cast<double>(peakAfterAll) / static_cast<double>(peakAfter100));
  fs::remove_all(root);
  return 0;
}
