// Records put into a data directory through the engine, for the command tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/layouts.h"
#include "files/record_file.h"

namespace domira::testing {

using Fill = std::function<void(RecordBuffer&)>;

// Adds one record for each fill (the buffer cleared before each), creating the file when
// it is missing.
inline void addRecords(const std::filesystem::path& directory, FileId id, const std::vector<Fill>& records) {
  RecordFile file(fileDef(id), directory);
  file.open();
  if (file.errorCode() == file_error::FileNotFound) file.create();
  ASSERT_EQ(file.errorText(), "");
  for (const Fill& fill : records) {
    file.buffer().clearBlank();
    fill(file.buffer());
    file.add();
    ASSERT_EQ(file.errorText(), "");
  }
  file.close();
}

// A memo of up to three lines, each blank-padded to its 35 characters.
inline std::string memoLines(std::initializer_list<std::string_view> lines) {
  std::string memo;
  for (const std::string_view line : lines) {
    std::string l(line);
    l.resize(kMemoLineWidth, ' ');
    memo += l;
  }
  return memo;
}

}  // namespace domira::testing
