// The outcome of one step of the record-file engine: an error code and its text, both
// empty on success. The layers below RecordFile return one; RecordFile hands it on as
// its error code and error text.
#pragma once

#include <string>

#include "services/record_file.h"

namespace domira {

struct FileStatus {
  int code = file_error::None;
  std::string text;

  bool ok() const { return code == file_error::None; }
  bool operator==(const FileStatus&) const = default;
  static FileStatus success() { return {}; }
};

inline FileStatus fileError(int code, std::string text) { return {code, std::move(text)}; }

// The status of a failed system call (a negative errno): the system's refusal is error 5
// "ACCESS DENIED", a full disk and every other fault carry the system's own words.
FileStatus systemError(int negativeErrno, const std::string& doing);

}  // namespace domira
