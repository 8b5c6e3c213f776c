// Sorting more items than memory should hold (BUILD's keys of a large file): items are
// gathered a run at a time; each full run is sorted and written to a scratch file with no
// name, and the runs are then merged, read back through small buffers. Where every item
// fits in one run, nothing is written and the items are read in place.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <type_traits>
#include <vector>

#include "files/file_status.h"
#include "files/write_whole.h"
#include "pc/file_handle.h"
#include "pc/file_io.h"

namespace domira {

// A quarter of a million items a run: a few MB, and a million items make four runs.
constexpr size_t kSortRunLength = 1 << 18;

template <typename Item>
class SortedRuns {
  static_assert(std::is_trivially_copyable_v<Item>);

 public:
  // Up to `expected` items; the scratch file, if one is needed, goes in `directory`.
  SortedRuns(FileIo& io, std::filesystem::path directory, size_t expected, size_t runLength = kSortRunLength)
      : io_(io), directory_(std::move(directory)), runLength_(std::max<size_t>(runLength, 1)),
        run_(std::min(expected, runLength_)) {}

  // Room for the next item. A full run is sorted with `less` and written out first; a
  // failure to write it leaves the status in failure() and no room (null).
  template <typename Less>
  Item* add(Less&& less) {
    if (!fault_.ok()) return nullptr;
    if (inRun_ == runLength_ && !spill(less)) return nullptr;
    ++count_;
    return &run_[inRun_++];
  }

  // Sorts what is left; then at(0), at(1)... give the items in order.
  template <typename Less>
  FileStatus finish(Less&& less) {
    if (!fault_.ok()) return fault_;
    if (runs_ == 0) {
      std::sort(run_.data(), run_.data() + inRun_, less);
      return FileStatus::success();
    }
    if (inRun_ > 0 && !spill(less)) return fault_;
    run_ = Block();  // its pages go back: only the merge's buffers stay
    merge_ = [this, less](size_t a, size_t b) { return less(heads_[b].item, heads_[a].item); };
    return FileStatus::success();
  }

  size_t size() const { return count_; }
  bool spilled() const { return runs_ > 0; }
  // Why a run could not be written or read back.
  const FileStatus& failure() const { return fault_; }

  // Starts a pass over the sorted order from its first item.
  void rewind() {
    if (runs_ > 0) restart();
  }
  // The item at `i` of the sorted order. Once runs were written, the order is merged as it
  // is asked for, in one pass after rewind(): `i` may be at most kBehind items before the
  // furthest asked for yet. An item that could not be read back is zeros, with failure()
  // saying why.
  const Item& at(size_t i) {
    if (runs_ == 0) return run_[i];
    if (heads_.empty()) restart();
    while (merged_ <= i) window_[merged_++ % kBehind] = nextMerged();
    return window_[i % kBehind];
  }
  static constexpr size_t kBehind = 64;

 private:
  // Anonymous pages held in huge pages where the system allows, untouched until used.
  class Block {
   public:
    Block() = default;
    explicit Block(size_t count) : bytes_(std::max<size_t>(count * sizeof(Item), 1)) {
      void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      ::madvise(p, bytes_, MADV_HUGEPAGE);
      data_ = static_cast<Item*>(p);
    }
    ~Block() {
      if (data_) ::munmap(data_, bytes_);
    }
    Block(Block&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)), data_(std::exchange(other.data_, nullptr)) {}
    Block& operator=(Block&& other) noexcept {
      std::swap(bytes_, other.bytes_);
      std::swap(data_, other.data_);
      return *this;
    }
    Item* data() { return data_; }
    Item& operator[](size_t i) { return data_[i]; }

   private:
    size_t bytes_ = 0;
    Item* data_ = nullptr;
  };

  // One run as the merge reads it: where it lies, its next item, a buffer of those after.
  struct Head {
    uint64_t next = 0, end = 0;  // items of the scratch file still to be read into `buffer`
    std::vector<Item> buffer;
    size_t at = 0;
    Item item{};
  };
  static constexpr size_t kReadItems = 4096;

  template <typename Less>
  bool spill(Less& less) {
    std::sort(run_.data(), run_.data() + inRun_, less);
    if (!scratch_.isOpen()) {
      const int fd = io_.openScratch(directory_);
      if (fd < 0) return fail(systemError(fd, "MAKE A SCRATCH FILE FOR THE KEYS"));
      scratch_ = FileHandle(io_, fd);
    }
    FileStatus s = writeWhole(io_, scratch_.fd(), run_.data(), inRun_ * sizeof(Item), written_ * sizeof(Item),
                              "WRITE A SCRATCH FILE FOR THE KEYS");
    if (!s.ok()) return fail(s);
    runEnds_.push_back(written_ += inRun_);
    ++runs_;
    inRun_ = 0;
    return true;
  }
  bool fail(FileStatus s) {
    fault_ = std::move(s);
    return false;
  }

  void restart() {
    heads_.assign(runs_, Head());
    order_.clear();
    merged_ = 0;
    for (size_t r = 0; r < runs_; ++r) {
      heads_[r].next = r == 0 ? 0 : runEnds_[r - 1];
      heads_[r].end = runEnds_[r];
      if (advance(heads_[r])) order_.push_back(r);
    }
    std::make_heap(order_.begin(), order_.end(), merge_);
  }
  // Moves the run on to its next item: false at its end (or when it cannot be read).
  bool advance(Head& h) {
    if (h.at == h.buffer.size()) {
      if (h.next == h.end || !fault_.ok()) return false;
      h.buffer.resize(std::min<uint64_t>(kReadItems, h.end - h.next));
      const size_t bytes = h.buffer.size() * sizeof(Item);
      const long n = io_.read(scratch_.fd(), h.buffer.data(), bytes, h.next * sizeof(Item));
      if (n != static_cast<long>(bytes))
        return fail(systemError(n < 0 ? static_cast<int>(n) : -EIO, "READ A SCRATCH FILE FOR THE KEYS"));
      h.next += h.buffer.size();
      h.at = 0;
    }
    h.item = h.buffer[h.at++];
    return true;
  }
  Item nextMerged() {
    if (order_.empty() || !fault_.ok()) return Item{};  // after a fault, nothing more of any run
    std::pop_heap(order_.begin(), order_.end(), merge_);
    const size_t r = order_.back();
    const Item item = heads_[r].item;
    if (advance(heads_[r])) std::push_heap(order_.begin(), order_.end(), merge_);
    else order_.pop_back();
    return item;
  }

  FileIo& io_;
  std::filesystem::path directory_;
  size_t runLength_;
  Block run_;
  size_t inRun_ = 0, count_ = 0;
  FileHandle scratch_;
  uint64_t written_ = 0;            // items in the scratch file
  std::vector<uint64_t> runEnds_;   // where each run ends in it, in items
  size_t runs_ = 0;
  FileStatus fault_ = FileStatus::success();
  // The merge: each run's head, a heap of the runs by their heads, the last items given.
  std::vector<Head> heads_;
  std::vector<size_t> order_;
  std::function<bool(size_t, size_t)> merge_;
  Item window_[kBehind]{};
  size_t merged_ = 0;
};

}  // namespace domira
