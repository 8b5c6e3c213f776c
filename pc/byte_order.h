// The byte orders of the files: little-endian numbers of any width up to eight bytes (the
// data, memo and journal files, the key file's seal), and the big-endian record number
// that ends a key entry, so that entries of one key sort by their record's place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace domira {

inline uint64_t getLittleEndian(const uint8_t* at, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | at[i];
  return v;
}
inline void putLittleEndian(uint8_t* at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t getLittleEndian(std::string_view in, size_t at, int width) {
  return getLittleEndian(reinterpret_cast<const uint8_t*>(in.data() + at), width);
}
inline void appendLittleEndian(std::string& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

inline uint16_t get16le(const uint8_t* p) { return static_cast<uint16_t>(getLittleEndian(p, 2)); }
inline void put16le(uint8_t* p, uint16_t v) { putLittleEndian(p, v, 2); }
inline uint32_t get32le(const uint8_t* p) { return static_cast<uint32_t>(getLittleEndian(p, 4)); }
inline void put32le(uint8_t* p, uint32_t v) { putLittleEndian(p, v, 4); }
inline uint64_t get64le(const uint8_t* p) { return getLittleEndian(p, 8); }
inline void put64le(uint8_t* p, uint64_t v) { putLittleEndian(p, v, 8); }

inline uint32_t get32be(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void put32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void appendBigEndian32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

}  // namespace domira
