// The checksum of a whole data or memo file (XXH3, 64 bits), which the key file keeps
// at a clean close beside the data file's header: a file changed while the program was
// not running, a zeroed or altered record inside it included, is then found at OPEN.
#pragma once

#include <cstdint>

#include "files/file_status.h"
#include "pc/file_io.h"

namespace domira {

// Reads the open file `fd` through once, as long as it is on disk.
FileStatus checksumOfFile(FileIo& io, int fd, uint64_t& sum);

}  // namespace domira
