// The bytes CREATE writes: the headers of the eight data files, the memo file header,
// the record prefixes, and the files' permissions.
#include <sys/stat.h>

#include "file_fixture.h"

namespace domira::testing {
namespace {

// Builds the expected bytes by chained calls, since each method returns the object itself. Numbers
// go in low byte first, so u32(278) appends 16 01 00 00 in hex.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) { return b.push_back(v), *this; }
  Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  // Always appends exactly width bytes: a shorter text is padded with blanks, a longer one is cut.
  // An empty text therefore still fills its place.
  Bytes& text(std::string_view s, size_t width) {
    for (size_t i = 0; i < width; ++i) u8(i < s.size() ? s[i] : ' ');
    return *this;
  }
  // One field definition takes 27 bytes: 1 + 16 + 2 + 2 + 1 + 1 + 2 + 2. The tests below step over
  // definitions by that size.
  Bytes& field(uint8_t kind, std::string_view name, uint16_t offset, uint16_t width, uint8_t digits) {
    return u8(kind).text(name, 16).u16(offset).u16(width).u8(digits).u8(0).u16(0).u16(0);
  }
};

TEST(Layout, NewItemsFileIsByteExact) {
  FileFixture fx;
  fx.created(FileId::Items).close();
  Bytes want;
  want.u8('D').u8('R').u16(0x00A0).u8(1).u32(0).u32(0).u16(6).u16(0).u16(0).u16(104).u32(278);
  want.u32(0).u32(0).u32(0).text("RECORD", 12).text("", 12).text("ITM", 3).text("", 3);
  want.u16(0).u16(0).u32(0).u32(3780000 + 1).u32(82539).u16(0);
  // Checks the expectation itself before the definitions are appended, so a miscounted header
  // shows here and not as a shift in the final comparison.
  ASSERT_EQ(want.b.size(), 85u);
  // Each offset is the previous offset plus its width, ending at 96 + 3 = 99. The 5-byte record
  // prefix brings that to the stored length of 104.
  want.field(3, "ITM:ROOM", 0, 15, 0).field(3, "ITM:ITEM", 15, 35, 0).field(8, "ITM:VALUE", 50, 4, 7);
  want.field(3, "ITM:MODEL_NO", 54, 12, 0).field(3, "ITM:SER_NO", 66, 30, 0).field(8, "ITM:DOP", 96, 3, 5);
  // The key definition is 19 bytes plus 6 for each part. After six fields it starts at 85 + 6 * 27
  // = 247 and ends at 278, where the first record goes.
  want.u8(2).text("ITM:ITEM_KEY", 16).u8(0x70).u8(50);
  want.u8(3).u16(2).u16(15).u8(35).u8(3).u16(1).u16(0).u8(15);
  ASSERT_EQ(want.b.size(), 278u);
  EXPECT_EQ(fileBytes(fx.path("ITEMS.DAT")), want.b);
}

struct HeaderRow {
  FileId id;
  const char* disk;
  uint16_t attributes;
  uint32_t definitions;
  uint32_t firstRecord;
  // Expected even in some rows without a memo, such as LOCATION.DAT, so only the attribute bit
  // tells whether a memo file exists.
  const char* memoName;
  const char* prefix;
  uint16_t storedLength;
  uint8_t keyAttributes;
  uint8_t keyLength;
};

TEST(Layout, EachFileHeaderCarriesItsTableValues) {
  const HeaderRow rows[] = {
      {FileId::Items, "ITEMS.DAT", 0xA0, 193, 278, "", "ITM", 104, 0x70, 50},
      {FileId::Rooms, "ROOMS.DAT", 0xA0, 52, 137, "", "ROM", 20, 0x70, 15},
      {FileId::Valuable, "VALUABLE.DAT", 0xA8, 187, 272, "COMMENTS", "VAL", 100, 0x30, 35},
      {FileId::Papers, "PAPERS.DAT", 0xA8, 187, 272, "COMMENTS", "PAP", 117, 0x30, 35},
      {FileId::Location, "LOCATION.DAT", 0xA0, 52, 137, "COMMENTS", "LOC", 25, 0x30, 20},
      {FileId::PaperType, "PAPER_T.DAT", 0xA0, 52, 137, "COMMENTS", "PAT", 25, 0x30, 20},
      {FileId::Address, "ADDRESS.DAT", 0xA8, 268, 353, "NOTES", "ADD", 120, 0x30, 17},
      {FileId::State, "STATE.DAT", 0xA0, 85, 170, "NOTES", "STA", 25, 0x20, 20},
  };
  for (const HeaderRow& row : rows) {
    SCOPED_TRACE(row.disk);
    FileFixture fx;
    fx.created(row.id).close();
    const std::vector<uint8_t> b = fileBytes(fx.path(row.disk));
    // With no records the file ends where the first one would start. Stopping here on a mismatch
    // also keeps the fixed offsets below within the vector.
    ASSERT_EQ(b.size(), row.firstRecord);
    EXPECT_EQ(b[2] | b[3] << 8, row.attributes);
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(le32(b, 5), 0u);
    EXPECT_EQ(le32(b, 9), 0u);
    EXPECT_EQ(b[19] | b[20] << 8, row.storedLength);
    EXPECT_EQ(le32(b, 21), 85 + row.definitions);
    EXPECT_EQ(std::string(b.begin() + 37, b.begin() + 49), "RECORD      ");
    std::string memo = row.memoName;
    memo.resize(12, ' ');
    EXPECT_EQ(std::string(b.begin() + 49, b.begin() + 61), memo);
    EXPECT_EQ(std::string(b.begin() + 61, b.begin() + 67), std::string(row.prefix) + "   ");
    const bool hasMemo = row.attributes & 0x08;
    EXPECT_EQ(b[67] | b[68] << 8, hasMemo ? 105 : 0);
    EXPECT_EQ(b[69] | b[70] << 8, hasMemo ? 35 : 0);
    // Skips the header and the field definitions. The key's part count and 16-byte name come
    // first, which puts its attributes at 17 and its length at 18.
    const size_t key = 85 + 27 * fileDef(row.id).fields.size();
    EXPECT_EQ(b[key + 17], row.keyAttributes);
    EXPECT_EQ(b[key + 18], row.keyLength);
    if (hasMemo) {
      const std::string memoFile = std::string(row.disk).substr(0, std::string(row.disk).find('.')) + ".MEM";
      EXPECT_EQ(fileBytes(fx.path(memoFile)), (std::vector<uint8_t>{'D', 'M', 0, 0, 0, 0}));
    }
  }
}

TEST(Layout, StateKeyListsNameThenAbbreviation) {
  FileFixture fx;
  fx.created(FileId::State).close();
  const std::vector<uint8_t> b = fileBytes(fx.path("STATE.DAT"));
  // State has two fields, so 54 bytes of definitions precede the key, and the key runs to the end
  // of the empty file.
  const std::vector<uint8_t> key(b.begin() + 85 + 54, b.end());
  Bytes want;
  want.u8(2).text("STA:STATE_KEY", 16).u8(0x20).u8(20).u8(3).u16(1).u16(0).u8(18).u8(3).u16(2).u16(18).u8(2);
  EXPECT_EQ(key, want.b);
}

TEST(Layout, NewFilesAreReadableByTheirOwnerOnly) {
  FileFixture fx;
  fx.created(FileId::Valuable).close();
  for (const char* name : {"VALUABLE.DAT", "VALUABLE.K01", "VALUABLE.MEM", "VALUABLE.JNL"}) {
    struct stat st {};
    ASSERT_EQ(stat(fx.path(name).c_str(), &st), 0) << name;
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  // Nothing else is left in the directory: no lock files, no temporary names.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(fx.dir.path())) ++entries;
  EXPECT_EQ(entries, 4);
}

TEST(Layout, RecordPrefixesFollowAddPutAndDelete) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  addItem(f, "LAMP", "DEN");
  addItem(f, "SOFA", "DEN");
  addItem(f, "RUG", "HALL");
  f.getByNumber(2);
  f.buffer().setText(ITM::MODEL_NO, "X1");
  f.put();
  // The order of the two deletions matters: 1 goes first and 3 second, so 3 heads the chain and
  // links to 1, whose link of 0 ends it.
  f.getByNumber(1);
  f.remove();
  f.getByNumber(3);
  f.remove();
  ASSERT_EQ(f.errorText(), "");
  const std::vector<uint8_t> b = fileBytes(fx.path("ITEMS.DAT"));
  // Deleted records keep their places, so the file still holds three.
  ASSERT_EQ(b.size(), 278u + 3 * 104);
  auto status = [&](int n) { return b[278 + (n - 1) * 104]; };
  auto link = [&](int n) { return le32(b, 278 + (n - 1) * 104 + 1); };
  EXPECT_EQ(status(2), 0x05);
  EXPECT_EQ(status(1), 0x11);
  EXPECT_EQ(status(3), 0x11);
  EXPECT_EQ(link(3), 1u);  // the chain: 3, then 1
  EXPECT_EQ(link(1), 0u);
  // Offset 33 holds the head of the deleted chain; the live count at 5 and the deleted count at 9
  // add up to the three places.
  EXPECT_EQ(le32(b, 33), 3u);
  EXPECT_EQ(le32(b, 5), 1u);
  EXPECT_EQ(le32(b, 9), 2u);
  EXPECT_EQ(le32(b, 25), 3u);
  EXPECT_EQ(std::string(b.begin() + 278 + 104 + 5 + 54, b.begin() + 278 + 104 + 5 + 56), "X1");
}

}  // namespace
}  // namespace domira::testing
