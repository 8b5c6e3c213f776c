// What export writes for each register, field by field, from records put in through the
// engine.
#include <gtest/gtest.h>

#include <functional>

#include "exchange/register_files.h"
#include "exchange/exports.h"
#include "exchange/registers.h"
#include "data/codec.h"
#include "data/layouts.h"
#include "cli/register_records.h"
#include "cli/run_domira.h"
#include "testing/test_context.h"

namespace domira::cli {

using namespace domira::exchange;
namespace {

using domira::testing::Fill;
using domira::testing::memoLines;

// Puts records into data files through the engine, exports them and compares the CSV text exactly,
// down to quoting, line ends and row order. The fixture gives each test its own directory; add
// stores records and csv reads the file back through a CommandFile. Further tests take single
// values to text and back, collect the export in pieces, and run the real program on a directory
// without data files.
class ExportTest : public ::testing::Test {
 protected:
  domira::testing::TempDirectory dir;

  void add(FileId id, const std::vector<Fill>& records) { domira::testing::addRecords(dir.path(), id, records); }
  std::string csv(FileId id) {
    // Absent lets a register without a file be read as one without records, and no file is made
    // for it.
    CommandFile file(fileDef(id), dir.path(), CommandFile::Missing::Absent, stderr);
    return csvOf(file);
  }
};

TEST_F(ExportTest, ItemsInKeyOrderWithNumbersPatternsAndQuotedText) {
  add(FileId::Items, {
                         [](RecordBuffer& r) {
                           r.setText(ITM::ROOM, "KITCHEN");
                           // The comma and the quotes force the field into quotes, with each inner
                           // quote doubled.
                           r.setText(ITM::ITEM, "TOASTER, \"DELUXE\"");
                           r.setNumber(ITM::VALUE, 1234567);
                           r.setText(ITM::MODEL_NO, "T-1");
                           // Text that starts with a minus is written with an apostrophe before
                           // it, so that a spreadsheet does not take it for a formula.
                           r.setText(ITM::SER_NO, "-5 IS A SERIAL");
                           // Month times 100 plus a two-digit year: 395 is 3/95, written as
                           // 1995-03.
                           r.setNumber(ITM::DOP, 395);
                         },
                         [](RecordBuffer& r) {
                           r.setText(ITM::ROOM, "DEN");
                           // The space after \x82 matters: a hex digit there would become part of
                           // the escape.
                           r.setText(ITM::ITEM, "CAF\x82 TABLE");  // code page 437: e acute
                         },
                         [](RecordBuffer& r) { r.setText(ITM::ROOM, "ATTIC"); },  // listed first: blank sorts low
                     });
  // A number that was never set is written as 0, but a month that was never set is written as an
  // empty field.
  EXPECT_EQ(csv(FileId::Items),
            "ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\r\n"
            "ATTIC,,0,,,\r\n"
            "DEN,CAF\u00e9 TABLE,0,,,\r\n"
            "KITCHEN,\"TOASTER, \"\"DELUXE\"\"\",1234567,T-1,'-5 IS A SERIAL,1995-03\r\n");
}

TEST_F(ExportTest, RecordsTheKeyLeavesOutFollowInRecordOrder) {
  // NOLAST is stored first but comes out after SMITH: without a last name it is not in the key,
  // and such records follow in the order they were stored.
  add(FileId::Address, {
                           [](RecordBuffer& r) { r.setText(ADD::FIRST_NAME, "NOLAST"); },
                           [](RecordBuffer& r) {
                             r.setText(ADD::LAST_NAME, "SMITH");
                             r.setText(ADD::FIRST_NAME, "ANN");
                             r.setText(ADD::SPOUSE, "BOB");
                             r.setText(ADD::STREET, "1 MAIN ST");
                             r.setText(ADD::CITY, "SPRINGFIELD");
                             r.setText(ADD::STATE, "IL");
                             r.setNumber(ADD::ZIP, 627011234);
                             // Ten digits go past a signed 32-bit integer, so phone numbers need
                             // the 64-bit value.
                             r.setNumber(ADD::PHONE, 2175550123);
                             r.setNumber(ADD::BIRTH_DATE, dayNumber({1950, 2, 28}));
                             // The lines become one quoted field with bare \n between them, while
                             // rows end in \r\n. The = starts a later line, not the field, so it
                             // gets no apostrophe.
                             r.setMemo(memoLines({"FIRST LINE", "", "=THIRD"}));
                           },
                           [](RecordBuffer& r) { r.setText(ADD::CITY, "NOWHERE"); },
                       });
  EXPECT_EQ(csv(FileId::Address),
            "LAST_NAME,FIRST_NAME,SPOUSE,STREET,CITY,STATE,ZIP,PHONE,BIRTH_DATE,NOTES\r\n"
            "SMITH,ANN,BOB,1 MAIN ST,SPRINGFIELD,IL,62701-1234,(217)555-0123,1950-02-28,"
            "\"FIRST LINE\n\n=THIRD\"\r\n"
            ",NOLAST,,,,,,,,\r\n"
            ",,,,NOWHERE,,,,,\r\n");
}

TEST_F(ExportTest, EveryOtherRegisterUnderItsHeaderNames) {
  add(FileId::Rooms, {[](RecordBuffer& r) { r.setText(ROM::ROOM, "@HALL"); }});
  add(FileId::Valuable, {[](RecordBuffer& r) {
        r.setText(VAL::VALUABLE, "RING");
        r.setNumber(VAL::DOP, 1299);
        r.setNumber(VAL::VALUE, 900);
        r.setText(VAL::SERIAL_NO, "R1");
        r.setText(VAL::INSURED, "YES");
        r.setText(VAL::LOCATION, "SAFE");
        r.setMemo(memoLines({"GOLD"}));
      }});
  add(FileId::Papers, {[](RecordBuffer& r) {
        r.setText(PAP::TITLE, "DEED");
        r.setText(PAP::LOCATION, "BANK");
        r.setText(PAP::TYPE_PAPER, "PROPERTY");
        r.setNumber(PAP::VALUE, 5);
        // The leading zero of the month is lost in the number: 101 is 01/01, written as 2001-01.
        r.setNumber(PAP::DATE_ACQUIRE, 101);
        r.setText(PAP::PAPER_ID, "D-9");
      }});
  add(FileId::Location, {[](RecordBuffer& r) { r.setText(LOC::LOCATION, "BANK"); }});
  add(FileId::PaperType, {[](RecordBuffer& r) { r.setText(PAT::TYPE_PAPER, "+PLUS"); }});
  add(FileId::State, {[](RecordBuffer& r) {
                        r.setText(STA::STATE, "ILLINOIS");
                        r.setText(STA::ABBREV, "IL");
                      },
                      [](RecordBuffer&) {}});
  EXPECT_EQ(csv(FileId::Rooms), "ROOM\r\n'@HALL\r\n");
  EXPECT_EQ(csv(FileId::Valuable),
            "VALUABLE,DOP,VALUE,SERIAL_NO,INSURED,LOCATION,COMMENTS\r\nRING,1999-12,900,R1,YES,SAFE,GOLD\r\n");
  EXPECT_EQ(csv(FileId::Papers),
            "TITLE,LOCATION,TYPE_PAPER,VALUE,DATE_ACQUIRE,PAPER_ID,COMMENTS\r\nDEED,BANK,PROPERTY,5,2001-01,D-9,\r\n");
  EXPECT_EQ(csv(FileId::Location), "LOCATION\r\nBANK\r\n");
  EXPECT_EQ(csv(FileId::PaperType), "TYPE_PAPER\r\n'+PLUS\r\n");
  // The second record was left blank and still gets its row, a lone comma between two empty
  // fields.
  EXPECT_EQ(csv(FileId::State), "STATE,ABBREV\r\nILLINOIS,IL\r\n,\r\n");
}

// Months as ISO months (a spreadsheet takes 12/05 for a day of this year), and a zip or
// phone without digits blank rather than zeros through the picture.
struct ValueCase {
  // Names both the file and the place of the field in it, so one table can mix items and
  // addresses.
  FieldRef field;
  int64_t stored;
  const char* written;
};

TEST_F(ExportTest, MonthsZipsAndPhonesInTheFormsSpreadsheetsKeep) {
  // Two-digit years up to 29 fall in the 2000s and from 30 in the 1900s, as 1229 and 130 show. A
  // zip is nine digits with zeros in front: 5010000 is 005010000, giving 00501, and a last part of
  // 0000 is dropped. Only a stored 0 becomes blank; 1 still gives 00000-0001.
  const ValueCase cases[] = {
      {ITM::DOP, 1205, "2005-12"},  {ITM::DOP, 1229, "2029-12"}, {ITM::DOP, 130, "1930-01"},
      {ITM::DOP, 699, "1999-06"},   {ITM::DOP, 0, ""},
      {ITM::DOP, 95, "00/95"},      // no month: as the screen shows it, which import takes back
      {ITM::DOP, 1395, "13/95"},    {ITM::DOP, 12345, "12345"},  // past the picture: the number itself
      {ADD::ZIP, 972010000, "97201"}, {ADD::ZIP, 5010000, "00501"}, {ADD::ZIP, 972011234, "97201-1234"},
      {ADD::ZIP, 1, "00000-0001"},  {ADD::ZIP, 0, ""},
      {ADD::PHONE, 6175550199, "(617)555-0199"}, {ADD::PHONE, 0, ""},
  };
  for (const ValueCase& c : cases) {
    RecordBuffer record(fileDef(c.field.file));
    record.clearBlank();
    record.setNumber(c.field, c.stored);
    const auto columns = columnsOf(record.def());
    // Refers into columns, which therefore has to stay a named variable. The index works because
    // the columns stand in field order.
    const Column& column = columns[c.field.index];
    EXPECT_EQ(columnValue(record, column), c.written) << column.name << " " << c.stored;
    // and import takes each back to the number stored
    RecordBuffer back(fileDef(c.field.file));
    back.clearBlank();
    // Leaves out only the month 12345, which does not fit the four digits of MMYY; zips and phones
    // are larger but do go back.
    if (c.stored <= 9999 || c.field.file != FileId::Items) {
      EXPECT_EQ(storeColumnValue(back, column, c.written), "") << c.written;
      EXPECT_EQ(back.number(c.field), c.stored) << c.written;
    }
  }
}

// The CSV goes out in pieces as the records are read, none much larger than 64 KiB,
// which together are the whole export.
TEST_F(ExportTest, TheCsvGoesOutInPiecesThatMakeTheWhole) {
  std::vector<Fill> items;
  const std::string serial(30, 'S');  // rows of about 90 bytes: some 700 to a piece
  // The fills run later, inside add, so each holds its own copy of i; serial lives until the end
  // of the test and is taken by reference.
  for (int i = 0; i < 1000; ++i)
    items.push_back([&, i](RecordBuffer& r) {
      r.setText(ITM::ROOM, "KITCHEN");
      // Starting at 10000 keeps every number five digits wide, so the order of the text is also
      // the order of the numbers.
      r.setText(ITM::ITEM, "ITEM " + std::to_string(10000 + i) + " OF A LONG DESCRIPTION");
      r.setText(ITM::SER_NO, serial);
      r.setNumber(ITM::DOP, 1205);
    });
  add(FileId::Items, items);
  const std::string expected = csv(FileId::Items);
  CommandFile file(fileDef(FileId::Items), dir.path(), CommandFile::Missing::Absent, stderr);
  std::vector<std::string> pieces;
  // Each piece is copied into a string, as the view is only good during the call. The result is
  // the number of records written.
  EXPECT_EQ(writeCsv(file, [&](std::string_view piece) { pieces.emplace_back(piece); }), 1000u);
  // 1000 rows of 84 bytes are about 84,000 bytes, more than one piece may hold. With a single
  // piece the checks below would prove nothing about splitting.
  ASSERT_GT(pieces.size(), 1u);
  std::string whole;
  for (const std::string& piece : pieces) {
    // The 100 bytes of slack leave room for one whole row past the limit.
    EXPECT_LE(piece.size(), 64u * 1024 + 100);
    whole += piece;
  }
  EXPECT_EQ(whole, expected);
  EXPECT_TRUE(whole.starts_with("ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\r\nKITCHEN,ITEM 10000 OF A LONG DESCRIPTION,0,,"));
  EXPECT_TRUE(whole.ends_with("KITCHEN,ITEM 10999 OF A LONG DESCRIPTION,0,," + serial + ",2005-12\r\n"));
}

TEST_F(ExportTest, AMissingFileIsAnEmptyRegisterAndStaysMissing) {
  EXPECT_EQ(csv(FileId::Location), "LOCATION\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "LOCATION.DAT"));
}

// A directory without data files is most likely not the data directory (a -d forgotten):
// the header as before, and a word on standard error; one data file is a data directory.
TEST_F(ExportTest, ADirectoryWithoutDataFilesIsSaidToHoldNoRecords) {
  for (const char* kind : {"csv", "vcard"}) {
    std::vector<std::string> arguments{"-d", dir.path(), "export", kind};
    // Only csv takes a register name; vcard is complete without one. The comparison with
    // std::string compares the characters, not the pointers.
    if (kind == std::string("csv")) arguments.push_back("rooms");
    const auto ran = domira::testing::runDomira(arguments, dir.path());
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.out, kind == std::string("csv") ? "ROOM\r\n" : "");
    EXPECT_EQ(ran.err, "domira: " + dir.path().string() +
                           " holds no data files, so there are no records to export (is -d DIR, or DOMIRA_DATA, "
                           "missing?)\n");
  }
  // An items file without records is enough to silence the message, even though the exported
  // register, rooms, still has no file.
  add(FileId::Items, {});
  EXPECT_EQ(domira::testing::runDomira({"-d", dir.path(), "export", "csv", "rooms"}, dir.path()).err, "");
}

}  // namespace
}  // namespace domira::cli
