// An entry of a key file: the record's key value (its key fields folded, as the layout
// declares them), then the record's number in four big-endian bytes, so that records with
// one key value sort in the order of their places and every entry is unique.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/byte_order.h"

namespace domira {

inline constexpr size_t kEntryNumberBytes = 4;

inline std::string keyEntry(std::string_view keyValue, uint32_t recordNumber) {
  std::string entry;
  entry.reserve(keyValue.size() + kEntryNumberBytes);
  entry.append(keyValue);
  appendBigEndian32(entry, recordNumber);
  return entry;
}

// The record number an entry ends with; the entry holds at least the four bytes.
inline uint32_t recordNumberOfEntry(std::string_view entry) {
  return get32be(reinterpret_cast<const uint8_t*>(entry.data() + entry.size() - kEntryNumberBytes));
}

inline std::string_view keyValueOfEntry(std::string_view entry) {
  return entry.substr(0, entry.size() - kEntryNumberBytes);
}

}  // namespace domira
