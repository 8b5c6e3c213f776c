// The kinds of failure the program tells its user apart, from a system call's errno: one
// table, which each place that names a cause turns into its own words (a printer is
// "off-line" where a file is unreadable).
#pragma once

namespace domira {

enum class ErrorKind {
  NotFound,      // ENOENT, ENOTDIR
  AccessDenied,  // EACCES, EPERM, EROFS
  NoSpace,       // ENOSPC
  Quota,         // EDQUOT
  TooLarge,      // EFBIG
  DeviceGone,    // EIO, ENXIO, ENODEV, EBUSY: the device or disk does not answer
  Link,          // ELOOP: a symbolic link where none may be
  BrokenOff,     // ECANCELED: the user broke it off
  Other,
};

ErrorKind errorKindOf(int error);

}  // namespace domira
