// What export writes for each register, field by field, from records put in through the
// engine.
#include <gtest/gtest.h>

#include <functional>

#include "exchange/register_files.h"
#include "exchange/exports.h"
#include "data/codec.h"
#include "data/layouts.h"
#include "cli/register_records.h"
#include "testing/test_context.h"

namespace domira::cli {

using namespace domira::exchange;
namespace {

using domira::testing::Fill;
using domira::testing::memoLines;

class ExportTest : public ::testing::Test {
 protected:
  domira::testing::TempDirectory dir;

  void add(FileId id, const std::vector<Fill>& records) { domira::testing::addRecords(dir.path(), id, records); }
  std::string csv(FileId id) {
    CommandFile file(fileDef(id), dir.path(), CommandFile::Missing::Absent, stderr);
    return csvOf(file);
  }
};

TEST_F(ExportTest, ItemsInKeyOrderWithNumbersPatternsAndQuotedText) {
  add(FileId::Items, {
                         [](RecordBuffer& r) {
                           r.setText(ITM::ROOM, "KITCHEN");
                           r.setText(ITM::ITEM, "TOASTER, \"DELUXE\"");
                           r.setNumber(ITM::VALUE, 1234567);
                           r.setText(ITM::MODEL_NO, "T-1");
                           r.setText(ITM::SER_NO, "-5 IS A SERIAL");
                           r.setNumber(ITM::DOP, 395);
                         },
                         [](RecordBuffer& r) {
                           r.setText(ITM::ROOM, "DEN");
                           r.setText(ITM::ITEM, "CAF\x82 TABLE");  // code page 437: e acute
                         },
                         [](RecordBuffer& r) { r.setText(ITM::ROOM, "ATTIC"); },  // listed first: blank sorts low
                     });
  EXPECT_EQ(csv(FileId::Items),
            "ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\r\n"
            "ATTIC,,0,,,00/00\r\n"
            "DEN,CAF\u00e9 TABLE,0,,,00/00\r\n"
            "KITCHEN,\"TOASTER, \"\"DELUXE\"\"\",1234567,T-1,'-5 IS A SERIAL,03/95\r\n");
}

TEST_F(ExportTest, RecordsTheKeyLeavesOutFollowInRecordOrder) {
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
                             r.setNumber(ADD::PHONE, 2175550123);
                             r.setNumber(ADD::BIRTH_DATE, dayNumber({1950, 2, 28}));
                             r.setMemo(memoLines({"FIRST LINE", "", "=THIRD"}));
                           },
                           [](RecordBuffer& r) { r.setText(ADD::CITY, "NOWHERE"); },
                       });
  EXPECT_EQ(csv(FileId::Address),
            "LAST_NAME,FIRST_NAME,SPOUSE,STREET,CITY,STATE,ZIP,PHONE,BIRTH_DATE,NOTES\r\n"
            "SMITH,ANN,BOB,1 MAIN ST,SPRINGFIELD,IL,62701-1234,(217)555-0123,1950-02-28,"
            "\"FIRST LINE\n\n=THIRD\"\r\n"
            ",NOLAST,,,,,00000-0000,(000)000-0000,,\r\n"
            ",,,,NOWHERE,,00000-0000,(000)000-0000,,\r\n");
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
            "VALUABLE,DOP,VALUE,SERIAL_NO,INSURED,LOCATION,COMMENTS\r\nRING,12/99,900,R1,YES,SAFE,GOLD\r\n");
  EXPECT_EQ(csv(FileId::Papers),
            "TITLE,LOCATION,TYPE_PAPER,VALUE,DATE_ACQUIRE,PAPER_ID,COMMENTS\r\nDEED,BANK,PROPERTY,5,01/01,D-9,\r\n");
  EXPECT_EQ(csv(FileId::Location), "LOCATION\r\nBANK\r\n");
  EXPECT_EQ(csv(FileId::PaperType), "TYPE_PAPER\r\n'+PLUS\r\n");
  EXPECT_EQ(csv(FileId::State), "STATE,ABBREV\r\nILLINOIS,IL\r\n,\r\n");
}

TEST_F(ExportTest, AMissingFileIsAnEmptyRegisterAndStaysMissing) {
  EXPECT_EQ(csv(FileId::Location), "LOCATION\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "LOCATION.DAT"));
}

TEST_F(ExportTest, VcardEscapesAndFoldsWithoutSplittingACharacter) {
  add(FileId::Address, {[](RecordBuffer& r) {
        r.setText(ADD::LAST_NAME, "O;NEIL");
        r.setText(ADD::FIRST_NAME, "J,R");
        r.setText(ADD::STREET, "12 \\ ELM");
        r.setNumber(ADD::PHONE, 2175550123);
        r.setNumber(ADD::BIRTH_DATE, dayNumber({1801, 1, 1}));
        // Long enough to fold; the e acute lands across the 75th octet of the line.
        r.setMemo(memoLines({"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\x82" "C"}));
      }});
  CommandFile file(fileDef(FileId::Address), dir.path(), CommandFile::Missing::Absent, stderr);
  const std::string text = vcardsOf(file);
  EXPECT_EQ(text,
            "BEGIN:VCARD\r\nVERSION:4.0\r\n"
            "FN:J\\,R O\\;NEIL\r\n"
            "N:O\\;NEIL;J\\,R;;;\r\n"
            "ADR:;;12 \\\\ ELM;;;;\r\n"
            "TEL;VALUE=text:(217)555-0123\r\n"
            "BDAY:18010101\r\n"
            "NOTE:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\\nBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\r\n"
            " \u00e9C\r\n"
            "END:VCARD\r\n");
}

}  // namespace
}  // namespace domira::cli
