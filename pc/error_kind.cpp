/*
 * Sorts errno values into the kinds of failure shown to the user, several codes sharing one kind.
 */
#include "pc/error_kind.h"

#include <cerrno>

namespace domira {

// Takes a positive errno: a FileIo result must be negated first, since -ENOENT would fall to
// Other.
ErrorKind errorKindOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ErrorKind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorKind::AccessDenied;
    case ENOSPC: return ErrorKind::NoSpace;
    case EDQUOT: return ErrorKind::Quota;
    case EFBIG: return ErrorKind::TooLarge;
    case EIO:
    case ENXIO:
    case ENODEV:
    case EBUSY: return ErrorKind::DeviceGone;
    case ELOOP: return ErrorKind::Link;
    case ECANCELED: return ErrorKind::BrokenOff;
    default: return ErrorKind::Other;
  }
}

}  // namespace domira
