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

// The cause of a failed system call (a negative errno), in capitals: a full disk, a
// file-size limit, an I/O error and a symbolic link each said as such.
std::string causeOf(int negativeErrno);

// The status of a failed system call: the system's refusal is error 5 "ACCESS DENIED";
// every other fault is error 29 with its cause first, then what could not be done
// ("NO SPACE LEFT ON DEVICE - CANNOT WRITE THE DATA FILE").
FileStatus systemError(int negativeErrno, const std::string& doing);

}  // namespace domira
