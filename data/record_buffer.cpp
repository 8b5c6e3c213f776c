/*
 * Holds one record as raw bytes and reads or writes its fields in place. Access by handle first
 * checks that the handle belongs to the buffer's file, then finds the bytes through the offsets
 * the constructor worked out; numbers pass through the codec. The free functions work on a bare
 * record image, so keys can be built or tested without a buffer, and the buffer's own key methods
 * call them.
 */
#include "data/record_buffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "data/codec.h"

namespace domira {

RecordBuffer::RecordBuffer(const FileDef& def)
    : def_(&def), bytes_(static_cast<size_t>(def.recordLength())), memo_(kMemoLength, ' ') {
  for (size_t i = 0; i < def.fields.size(); ++i)
    places_.push_back({static_cast<uint16_t>(def.fieldOffset(static_cast<int>(i))),
                       static_cast<uint16_t>(def.fields[i].width())});
  // The bytes start as zeros, which is blank for numbers but not for strings. The call needs
  // places_ filled, since fieldSpan reads it.
  clearBlank();
}

void RecordBuffer::checkField(FieldRef field) const {
  // ROM::ROOM and ITM::ROOM are both index 0; only the file tells them apart.
  if (field.file != def_->id || field.index >= def_->fields.size())
    throw std::logic_error("field does not belong to this record");
}

std::span<uint8_t> RecordBuffer::fieldSpan(int index) {
  return std::span<uint8_t>(bytes_).subspan(places_[index].offset, places_[index].width);
}

std::span<const uint8_t> RecordBuffer::fieldBytes(int index) const {
  return std::span<const uint8_t>(bytes_).subspan(places_[index].offset, places_[index].width);
}

std::string RecordBuffer::text(FieldRef field) const {
  checkField(field);
  auto b = fieldBytes(field.index);
  return std::string(b.begin(), b.end());
}

void RecordBuffer::setText(FieldRef field, std::string_view value) {
  checkField(field);
  auto b = fieldSpan(field.index);
  // In the 3 characters of VAL:INSURED, "NO" is stored with one blank after it and "MAYBE" as
  // "MAY".
  for (size_t i = 0; i < b.size(); ++i) b[i] = i < value.size() ? static_cast<uint8_t>(value[i]) : ' ';
}

int64_t RecordBuffer::number(FieldRef field) const {
  checkField(field);
  return numberOfField(def_->fields[field.index], fieldBytes(field.index));
}

void RecordBuffer::setNumber(FieldRef field, int64_t value) {
  checkField(field);
  const FieldDef& f = def_->fields[field.index];
  auto b = fieldSpan(field.index);
  if (f.kind == FieldKind::Decimal) return encodePacked(value, f.size, b);
  if (f.kind == FieldKind::Long) {
    // A plain cast would wrap: 3000000000 would come out as -1294967296, where the clamp stores
    // 2147483647.
    value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
    return encodeLong(static_cast<int32_t>(value), b);
  }
  throw std::logic_error("not a numeric field");
}

void RecordBuffer::setMemo(std::string_view value) {
  memo_.assign(kMemoLength, ' ');
  // The blanks are laid first, so a shorter text leaves them at its end.
  std::memcpy(memo_.data(), value.data(), std::min<size_t>(value.size(), kMemoLength));
}

void RecordBuffer::clearBlank() {
  for (size_t i = 0; i < def_->fields.size(); ++i) {
    auto b = fieldSpan(static_cast<int>(i));
    std::fill(b.begin(), b.end(), def_->fields[i].kind == FieldKind::String ? ' ' : 0);
  }
  memo_.assign(kMemoLength, ' ');
}

void RecordBuffer::clearLowest() {
  for (size_t i = 0; i < def_->fields.size(); ++i) {
    const FieldDef& f = def_->fields[i];
    auto b = fieldSpan(static_cast<int>(i));
    // For a decimal, encodePacked clamps to the field's digits: 7 digits give -9999999, stored as
    // the bytes 89 99 99 99.
    if (f.kind == FieldKind::String) std::fill(b.begin(), b.end(), 0x00);
    else if (f.kind == FieldKind::Decimal) encodePacked(-INT64_MAX, f.size, b);
    else encodeLong(INT32_MIN, b);
  }
  memo_.assign(kMemoLength, ' ');
}

void RecordBuffer::clearHighest() {
  for (size_t i = 0; i < def_->fields.size(); ++i) {
    const FieldDef& f = def_->fields[i];
    auto b = fieldSpan(static_cast<int>(i));
    // Key folding changes only a to z, so these bytes, like the 0x00 of clearLowest, come through
    // keyValue as they are.
    if (f.kind == FieldKind::String) std::fill(b.begin(), b.end(), 0xFF);
    else if (f.kind == FieldKind::Decimal) encodePacked(INT64_MAX, f.size, b);
    else encodeLong(INT32_MAX, b);
  }
  memo_.assign(kMemoLength, ' ');
}

// Components are joined in key order, not record order: an items key takes ITEM's 35 bytes from
// offset 15, then ROOM's 15 from offset 0. Folding runs over the raw bytes, which suits the keys
// in layouts.h because their components are all strings; it could alter the bytes of a number.
void writeKeyValueOf(const FileDef& def, std::span<const uint8_t> record, uint8_t* out) {
  uint8_t* const start = out;
  for (int c = 0; c < def.key.componentCount; ++c) {
    const int index = def.key.components[c];
    auto b = record.subspan(static_cast<size_t>(def.fieldOffset(index)),
                            static_cast<size_t>(def.fields[index].width()));
    std::memcpy(out, b.data(), b.size());
    out += b.size();
  }
  // Folded in one pass over the whole value, which the compiler does many bytes at a time.
  if (def.key.foldsCase())
    for (uint8_t* p = start; p < out; ++p) *p = static_cast<uint8_t>(*p - ((*p >= 'a' && *p <= 'z') ? 'a' - 'A' : 0));
}

std::string keyValueOf(const FileDef& def, std::span<const uint8_t> record) {
  std::string key(static_cast<size_t>(def.keyLength()), '\0');
  writeKeyValueOf(def, record, reinterpret_cast<uint8_t*>(key.data()));
  return key;
}

bool keyIsBlankIn(const FileDef& def, std::span<const uint8_t> record) {
  for (int c = 0; c < def.key.componentCount; ++c) {
    const int index = def.key.components[c];
    const FieldDef& f = def.fields[index];
    auto b = record.subspan(static_cast<size_t>(def.fieldOffset(index)), static_cast<size_t>(f.width()));
    // A number is blank when all its bytes are 0, which is how encodePacked stores zero, without a
    // sign.
    const uint8_t blank = f.kind == FieldKind::String ? ' ' : 0;
    // One differing byte settles it, so a state record with a name but no abbreviation does not
    // have a blank key.
    for (uint8_t ch : b)
      if (ch != blank) return false;
  }
  return true;
}

int64_t numberOfField(const FieldDef& f, std::span<const uint8_t> b) {
  if (f.kind == FieldKind::Decimal) return decodePacked(b, f.size);
  if (f.kind == FieldKind::Long) return decodeLong(b);
  throw std::logic_error("not a numeric field");
}

std::string RecordBuffer::keyValue() const { return keyValueOf(*def_, bytes_); }
bool RecordBuffer::keyIsBlank() const { return keyIsBlankIn(*def_, bytes_); }

}  // namespace domira
