/*
 * Works through a queue of files, comparing each one's checksum with a noted sum a piece at a
 * time. begin() fills the queue, and step() keeps its place between calls in file_ and sum_. The
 * first mismatch or failed read drops the whole queue.
 */
#include "files/later_checks.h"

#include <algorithm>

namespace domira {

void LaterChecks::begin(std::vector<File> files) {
  cancel();
  files_ = std::move(files);
}

void LaterChecks::cancel() {
  // Goes before file_, whose descriptor it was given.
  sum_.reset();
  file_.close();
  files_.clear();
}

LaterChecks::Outcome LaterChecks::step(uint64_t bytes) {
  while (!files_.empty() && bytes > 0) {
    File& file = files_.front();
    if (!sum_) {
      file_ = FileHandle(io_, io_.open(file.path, OpenMode::Reading));
      const int64_t size = file_.isOpen() ? io_.size(file_.fd()) : -1;
      if (file.length == UINT64_MAX && size >= 0) file.length = static_cast<uint64_t>(size);
      // A file may be longer than its noted length, 5000 bytes against 4096, say, but not shorter.
      if (size < 0 || file.length > static_cast<uint64_t>(size)) {
        cancel();
        return Outcome::Differs;
      }
      sum_ = std::make_unique<ChecksumInSteps>(io_, file_.fd(), file.length);
    }
    const uint64_t piece = std::min<uint64_t>(bytes, file.length);
    if (!sum_->step(static_cast<size_t>(piece)).ok()) {
      cancel();
      return Outcome::Differs;
    }
    bytes -= piece;
    if (!sum_->done()) continue;
    const bool same = sum_->sum() == file.sum;
    sum_.reset();
    file_.close();
    files_.erase(files_.begin());
    if (!same) {
      cancel();
      return Outcome::Differs;
    }
  }
  return files_.empty() ? Outcome::Sound : Outcome::Pending;
}

}  // namespace domira
