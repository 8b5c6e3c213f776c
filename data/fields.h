// The vocabulary of record layouts: field kinds, fields, keys and files.
// The eight layouts themselves are declared once, in layouts.h, from these types.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace domira {

enum class FileId : uint8_t { Items, Rooms, Valuable, Papers, Location, PaperType, Address, State };
inline constexpr int kFileCount = 8;

// The codes are the kind bytes stored in a field definition of the file header.
enum class FieldKind : uint8_t { Long = 1, String = 3, Decimal = 8 };

struct FieldDef {
  std::string_view name;  // the full name as stored in the header, such as "ITM:ROOM"
  FieldKind kind;
  uint8_t size;  // characters of a string, digits of a decimal, 0 for a long

  constexpr int width() const {
    switch (kind) {
      case FieldKind::String: return size;
      case FieldKind::Decimal: return (size + 2) / 2;
      case FieldKind::Long: return 4;
    }
    return 0;
  }
};

// Names one field of one file: what the code writes as ITM::ROOM for the field ITM:ROOM.
struct FieldRef {
  FileId file;
  uint8_t index;  // 0-based position in the record
  constexpr bool operator==(const FieldRef&) const = default;
};

// Key attribute bits kept in the key definition's attribute byte.
inline constexpr uint8_t kKeyDuplicates = 0x10;
inline constexpr uint8_t kKeyFoldCase = 0x20;
inline constexpr uint8_t kKeyKeepBlank = 0x40;

struct KeyDef {
  std::string_view name;  // such as "ITM:ITEM_KEY"
  uint8_t attributes;
  uint8_t componentCount;
  uint8_t components[2];  // 0-based field indexes in significance order

  constexpr bool allowsDuplicates() const { return attributes & kKeyDuplicates; }
  constexpr bool foldsCase() const { return attributes & kKeyFoldCase; }
  constexpr bool keepsBlank() const { return attributes & kKeyKeepBlank; }
};

// File attribute bits of the fixed header.
inline constexpr uint16_t kFileMayCreate = 0x0080;
inline constexpr uint16_t kFileReuseDeleted = 0x0020;
inline constexpr uint16_t kFileHasMemo = 0x0008;

inline constexpr int kMemoLength = 105;
inline constexpr int kMemoLineWidth = 35;
inline constexpr int kMemoLines = 3;

inline constexpr int kFixedHeaderLength = 85;
// Where each value of the fixed header starts. Counts and numbers are little-endian; the
// fields not named here (pictures, arrays, the reserved bytes) stay 0.
namespace header_at {
inline constexpr int Signature = 0;         // 2 bytes
inline constexpr int Attributes = 2;        // 2
inline constexpr int KeyCount = 4;          // 1
inline constexpr int Records = 5;           // 4
inline constexpr int Deleted = 9;           // 4
inline constexpr int FieldCount = 13;       // 2
inline constexpr int StoredLength = 19;     // 2, the record plus its prefix
inline constexpr int FirstRecord = 21;      // 4, the file offset of record 1
inline constexpr int Highest = 25;          // 4, the highest record number ever written
inline constexpr int Lowest = 29;           // 4, the lowest record number written
inline constexpr int FirstDeleted = 33;     // 4, the head of the chain of deleted records
inline constexpr int RecordName = 37;       // 12, blank-padded
inline constexpr int MemoName = 49;         // 12, blank-padded
inline constexpr int FieldPrefix = 61;      // 3
inline constexpr int RecordPrefix = 64;     // 3
inline constexpr int MemoLength = 67;       // 2
inline constexpr int MemoLineWidth = 69;    // 2
inline constexpr int ChangeTime = 75;       // 4, hundredths of a second since midnight, plus 1
inline constexpr int ChangeDate = 79;       // 4, a day number
inline constexpr int NameWidth = 12;        // the record and memo names
inline constexpr int PrefixWidth = 3;
}  // namespace header_at
inline constexpr int kFieldDefinitionLength = 27;
inline constexpr int kKeyDefinitionLength = 19;
inline constexpr int kKeyComponentLength = 6;
inline constexpr int kRecordPrefixLength = 5;

struct FileDef {
  FileId id;
  std::string_view diskName;    // "ITEMS.DAT"
  std::string_view prefix;      // "ITM"
  std::string_view headerMemoName;  // memo name written in the header (some files without a memo carry one)
  bool hasMemo;
  std::span<const FieldDef> fields;
  KeyDef key;

  constexpr uint16_t attributes() const {
    return kFileMayCreate | kFileReuseDeleted | (hasMemo ? kFileHasMemo : 0);
  }
  constexpr int recordLength() const {
    int n = 0;
    for (const FieldDef& f : fields) n += f.width();
    return n;
  }
  constexpr int storedRecordLength() const { return recordLength() + kRecordPrefixLength; }
  constexpr int fieldOffset(int index) const {
    int n = 0;
    for (int i = 0; i < index; ++i) n += fields[i].width();
    return n;
  }
  constexpr int keyLength() const {
    int n = 0;
    for (int i = 0; i < key.componentCount; ++i) n += fields[key.components[i]].width();
    return n;
  }
  constexpr int definitionsLength() const {
    return static_cast<int>(fields.size()) * kFieldDefinitionLength + kKeyDefinitionLength +
           key.componentCount * kKeyComponentLength;
  }
  constexpr int firstRecordOffset() const { return kFixedHeaderLength + definitionsLength(); }
};

}  // namespace domira
