/*
 * Pins down the bytes of a record, so that a changed offset, width or encoding shows. Values are
 * set by field and then looked at in the raw bytes or the key, not only read back. Text is padded
 * with blanks to the field's width.
 */
#include "data/record_buffer.h"

#include <gtest/gtest.h>

#include "data/layouts.h"

namespace domira {
namespace {

TEST(RecordBuffer, FieldsSitAtTheirOffsets) {
  RecordBuffer items(fileDef(FileId::Items));
  items.setText(ITM::ROOM, "KITCHEN");
  items.setText(ITM::ITEM, "toaster");
  items.setNumber(ITM::VALUE, 1234);
  items.setNumber(ITM::DOP, 588);
  auto b = items.bytes();
  EXPECT_EQ(std::string(b.begin(), b.begin() + 15), "KITCHEN        ");
  // VALUE ends at byte 53, with 1234 packed as 12 34; DOP's 588 is 00 05 88 from byte 96.
  EXPECT_EQ(b[50], 0x00);
  EXPECT_EQ(b[52], 0x12);
  EXPECT_EQ(b[53], 0x34);
  EXPECT_EQ(b[96], 0x00);
  EXPECT_EQ(b[97], 0x05);
  EXPECT_EQ(b[98], 0x88);
  EXPECT_EQ(items.number(ITM::VALUE), 1234);
  EXPECT_EQ(items.text(ITM::ROOM).size(), 15u);
}

TEST(RecordBuffer, KeyValueIsTheFoldedComponentsInKeyOrder) {
  RecordBuffer items(fileDef(FileId::Items));
  items.setText(ITM::ROOM, "Den");
  items.setText(ITM::ITEM, "lamp");
  // ITEM leads the key though ROOM comes first in the record: 4 + 31 characters, then 3 + 12.
  EXPECT_EQ(items.keyValue(), "LAMP" + std::string(31, ' ') + "DEN" + std::string(12, ' '));
  EXPECT_FALSE(items.keyIsBlank());
  items.clearBlank();
  EXPECT_TRUE(items.keyIsBlank());
}

// The fold takes exactly a to z: both ends, and not the bytes just outside them.
TEST(RecordBuffer, TheKeyFoldTakesExactlyAToZ) {
  const struct {
    const char* typed;
    const char* keyed;
  } cases[] = {{"a", "A"}, {"z", "Z"}, {"`", "`"}, {"{", "{"}, {"@", "@"}, {"[", "["}, {"A", "A"}, {"Z", "Z"}};
  RecordBuffer rooms(fileDef(FileId::Rooms));
  for (const auto& c : cases) {
    rooms.setText(ROM::ROOM, c.typed);
    EXPECT_EQ(rooms.keyValue(), c.keyed + std::string(14, ' ')) << c.typed;
  }
}

TEST(RecordBuffer, LongFieldsAreLittleEndian) {
  RecordBuffer address(fileDef(FileId::Address));
  address.setNumber(ADD::BIRTH_DATE, 69035);
  auto b = address.bytes();
  // 69035 is 0x00010DAB, stored lowest byte first.
  EXPECT_EQ(b[111], 0xAB);
  EXPECT_EQ(b[112], 0x0D);
  EXPECT_EQ(b[113], 0x01);
  EXPECT_EQ(b[114], 0x00);
  EXPECT_EQ(address.number(ADD::BIRTH_DATE), 69035);
}

}  // namespace
}  // namespace domira
