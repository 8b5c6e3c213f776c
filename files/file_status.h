// The outcome of one step of the record-file engine: an error code and its text, both
// empty on success. The layers below RecordFile return one; RecordFile hands it on as
// its error code and error text.
#pragma once

#include <string>
#include <utility>

namespace domira {

// Error codes that the procedures act on.
namespace file_error {
inline constexpr int None = 0;
inline constexpr int FileNotFound = 2;       // "FILE NOT FOUND"
inline constexpr int AccessDenied = 5;       // "ACCESS DENIED"
inline constexpr int DiskError = 29;         // the system's words for a failed read or write
inline constexpr int FileInUse = 32;         // another copy of the program has the file open
inline constexpr int RecordNotAvailable = 33;  // "RECORD NOT AVAILABLE"
inline constexpr int RecordNotFound = 35;    // "RECORD NOT FOUND"
inline constexpr int DuplicateKey = 40;      // "CREATES DUPLICATE KEY"
inline constexpr int InvalidKey = 42;        // "INVALID KEY DECLARATION"
inline constexpr int RebuildKeys = 46;       // "KEY FILE MUST BE REBUILT"
inline constexpr int MemoNotFound = 73;      // "MEMO FILE NOT FOUND"
inline constexpr int DamagedFile = 90;       // a data or memo file that cannot be used as it is
}  // namespace file_error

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
