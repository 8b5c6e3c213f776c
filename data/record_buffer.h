// The one record buffer of a data file: the record's bytes exactly as stored, with the
// memo text beside it for the files that have one. Every procedure reads and writes a
// file's fields only through its buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/fields.h"

namespace domira {

class RecordBuffer {
 public:
  explicit RecordBuffer(const FileDef& def);

  const FileDef& def() const { return *def_; }

  // A string field at its full width, trailing blanks included.
  std::string text(FieldRef field) const;
  // Stores a string field left-aligned, cut or blank-padded to its width.
  void setText(FieldRef field, std::string_view value);
  // A decimal or long field as a whole number.
  int64_t number(FieldRef field) const;
  void setNumber(FieldRef field, int64_t value);

  // The memo's 105 characters (blanks when the file has none).
  const std::string& memo() const { return memo_; }
  void setMemo(std::string_view value);

  std::span<uint8_t> bytes() { return bytes_; }
  std::span<const uint8_t> bytes() const { return bytes_; }
  std::span<const uint8_t> fieldBytes(int index) const;

  // Blank values: strings of spaces, numbers 0, a blank memo.
  void clearBlank();
  // The lowest and highest values a key can hold (strings of 0x00 or 0xFF bytes,
  // numbers at their extremes), used to position at either end of a key.
  void clearLowest();
  void clearHighest();

  // The key value built from the buffer: the components at full width, folded to
  // capitals when the key folds case.
  std::string keyValue() const;
  // True when every key component is blank (such a record is left out of a key
  // that does not keep blank entries).
  bool keyIsBlank() const;

  bool operator==(const RecordBuffer& other) const {
    return def_ == other.def_ && bytes_ == other.bytes_ && memo_ == other.memo_;
  }

 private:
  void checkField(FieldRef field) const;
  std::span<uint8_t> fieldSpan(int index);

  const FileDef* def_;
  // Each field's offset and width, worked out once: a totals pass reads a field of every
  // record.
  struct Place {
    uint16_t offset, width;
  };
  std::vector<Place> places_;
  std::vector<uint8_t> bytes_;
  std::string memo_;
};

// The key value of a raw record image of `def`, as RecordBuffer::keyValue builds it.
std::string keyValueOf(const FileDef& def, std::span<const uint8_t> record);
// The same key value written to `out`, which has room for def.keyLength() bytes (for
// passes over many records, without a string for each).
void writeKeyValueOf(const FileDef& def, std::span<const uint8_t> record, uint8_t* out);
bool keyIsBlankIn(const FileDef& def, std::span<const uint8_t> record);
// The bytes of a decimal or long field as a whole number.
int64_t numberOfField(const FieldDef& field, std::span<const uint8_t> bytes);

}  // namespace domira
