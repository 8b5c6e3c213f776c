// What the fuzz targets of the record files share: a working directory in memory where
// there is one (LMDB keeps its key file on disk), and the key of a record set by one text.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/record_file.h"

namespace domira::fuzzing {

// Made at the first call and removed when the process ends normally (a crash leaves it
// for a look).
inline const std::filesystem::path& workDirectory() {
  struct Directory {
    std::filesystem::path path;
    Directory() {
      namespace fs = std::filesystem;
      const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
      std::string pattern = (base / "domira-fuzz-XXXXXX").string();
      if (!mkdtemp(pattern.data())) std::abort();
      path = pattern;
    }
    ~Directory() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Directory dir;
  return dir.path;
}

inline void setKey(RecordFile& f, const std::string& value) {
  const FileDef& def = f.def();
  for (int c = 0; c < def.key.componentCount; ++c) f.buffer().setText(FieldRef{def.id, def.key.components[c]}, value);
}

// The records in key order, then those the key leaves out, as far as they can be read.
inline size_t walk(RecordFile& f) {
  size_t n = 0;
  f.setToKeyStart();
  for (int guard = 0; !f.eof() && f.errorCode() == 0 && guard < 1 << 20; ++guard, ++n) f.next();
  f.setToRecordOrder();
  for (int guard = 0; !f.eof() && f.errorCode() == 0 && guard < 1 << 20; ++guard, ++n) f.next();
  return n;
}

}  // namespace domira::fuzzing
