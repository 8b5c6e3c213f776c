// The page table of a browse list: the rows now on screen, at most one page, in screen
// order. It is the only memory of what the list shows. Each entry keeps the key fields
// of its row, so that the file can be repositioned at that row by key value and record
// number, and the values of the row's columns.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace domira {

struct PageCell {
  std::string text;  // a text column
  int64_t number = 0;  // a number column
};

struct PageEntry {
  uint32_t recordNumber = 0;
  std::vector<std::string> keyFields;  // the key's components, as stored
  std::vector<PageCell> cells;         // one per column of the list
  int64_t totalValue = 0;              // what the row adds to the list's total
};

class PageTable {
 public:
  explicit PageTable(int pageRows) : pageRows_(pageRows) {}

  int pageRows() const { return pageRows_; }
  int size() const { return static_cast<int>(entries_.size()); }
  bool empty() const { return entries_.empty(); }
  bool full() const { return size() >= pageRows_; }

  // Entry n counts from 1, the top row of the page.
  const PageEntry& entry(int n) const { return entries_.at(static_cast<size_t>(n - 1)); }
  const PageEntry& first() const { return entries_.front(); }
  const PageEntry& last() const { return entries_.back(); }

  // Adds a row below the last one; a page that overflows drops its first row.
  void append(PageEntry entry) {
    entries_.push_back(std::move(entry));
    if (size() > pageRows_) entries_.pop_front();
  }
  // Adds a row above the first one; a page that overflows drops its last row.
  void prepend(PageEntry entry) {
    entries_.push_front(std::move(entry));
    if (size() > pageRows_) entries_.pop_back();
  }
  void clear() { entries_.clear(); }

 private:
  int pageRows_;
  std::deque<PageEntry> entries_;
};

}  // namespace domira
