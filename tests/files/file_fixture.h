// A record file of one layout over a temporary directory with a fixed clock, and small
// helpers to fill it and read it back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "files/record_file.h"
#include "pc/clock.h"
#include "testing/faulty_file_io.h"
#include "testing/test_context.h"

namespace domira::testing {

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class FileFixture {
 public:
  TempDirectory dir;
  FixedClock clock{ClockReading{{2026, 12, 22}, 3780000}};

  std::filesystem::path path(const std::string& name) const { return dir.path() / name; }

  // A new RecordFile object over the directory (what a new run of the program has).
  RecordFile& fresh(FileId id, FileIo* io = nullptr) {
    file_ = std::make_unique<RecordFile>(fileDef(id), dir.path(), io);
    file_->useClock(clock);
    return *file_;
  }
  RecordFile& created(FileId id, FileIo* io = nullptr) {
    RecordFile& f = fresh(id, io);
    f.open();
    EXPECT_EQ(f.errorCode(), file_error::FileNotFound);
    f.create();
    EXPECT_EQ(f.errorText(), "");
    return f;
  }
  // Opens again in a new object, rebuilding the key file when OPEN asks for it.
  RecordFile& reopened(FileId id, bool* rebuilt = nullptr) {
    RecordFile& f = fresh(id);
    f.open();
    if (rebuilt) *rebuilt = f.errorCode() == file_error::RebuildKeys;
    if (f.errorCode() == file_error::RebuildKeys) f.build();
    EXPECT_EQ(f.errorText(), "");
    return f;
  }
  RecordFile& file() { return *file_; }
  void drop() { file_.reset(); }  // the process ends without closing

 private:
  std::unique_ptr<RecordFile> file_;
};

// Reads the whole file in the order already set, giving `field` of each record.
inline std::vector<std::string> readAll(RecordFile& f, FieldRef field, bool forward = true) {
  std::vector<std::string> out;
  while (forward ? !f.eof() : !f.bof()) {
    forward ? f.next() : f.previous();
    if (f.errorCode() != 0) {
      out.push_back("<error " + f.errorText() + ">");
      break;
    }
    out.push_back(trimmed(f.buffer().text(field)));
  }
  return out;
}

inline std::vector<std::string> inKeyOrder(RecordFile& f, FieldRef field) {
  f.setToKeyStart();
  return readAll(f, field);
}

inline std::vector<std::string> inRecordOrder(RecordFile& f, FieldRef field) {
  f.setToRecordOrder();
  return readAll(f, field);
}

inline uint32_t addItem(RecordFile& f, std::string_view item, std::string_view room) {
  f.clearBlank();
  f.buffer().setText(ITM::ITEM, item);
  f.buffer().setText(ITM::ROOM, room);
  f.add();
  EXPECT_EQ(f.errorText(), "") << item;
  return f.pointer();
}

inline uint32_t addValuable(RecordFile& f, std::string_view name, std::string_view memo) {
  f.clearBlank();
  f.buffer().setText(VAL::VALUABLE, name);
  f.buffer().setMemo(memo);
  f.add();
  EXPECT_EQ(f.errorText(), "") << name;
  return f.pointer();
}

inline int addState(RecordFile& f, std::string_view name, std::string_view abbrev) {
  f.clearBlank();
  f.buffer().setText(STA::STATE, name);
  f.buffer().setText(STA::ABBREV, abbrev);
  f.add();
  return f.errorCode();
}

}  // namespace domira::testing
