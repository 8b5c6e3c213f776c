// import through the real program: what it refuses (with every fault listed and nothing
// written), what it adds, and the round trips through export.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/register_records.h"
#include "cli/run_domira.h"
#include "data/codec.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

// Binary mode keeps the bytes as given: the tests depend on exact \r\n, lone \n, byte order marks
// and stray bytes such as \xff. An existing file is overwritten, so one name can serve call after
// call.
void writeText(const std::filesystem::path& path, std::string_view text) {
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before a caller goes on to start the program that reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// The data and memo files of a directory (a hash of each one's bytes), to show that
// nothing changed. The key files are left out: opening one to read it writes its notes.
std::map<std::string, size_t> snapshot(const std::filesystem::path& directory) {
  // A sorted map makes two snapshots comparable whatever order the directory is listed in. A file
  // that appears or disappears changes the set of names, so it shows up as a difference just as
  // changed bytes do.
  std::map<std::string, size_t> files;
  for (const std::string& name : entriesOf(directory))
    if (!name.ends_with(".K01")) files[name] = std::hash<std::string>{}(contentsOf(directory / name));
  return files;
}

// The last line of a refusal that --fit would take.
const std::string kFitHint =
    "domira: in.txt: --fit takes every record it can: it cuts what is too long, puts what has no field into the "
    "notes, skips what still cannot be stored, and says so for each record\n";

// GoogleTest builds a new fixture for each test, so both directories start fresh there. Within one
// test they persist: what a real import adds to `data` is still there for the next call, which the
// tests on stored records need and the refusal tests must watch for.
class ImportTest : public ::testing::Test {
 protected:
  TempDirectory work;  // the input files
  TempDirectory data;

  // Runs one import and waits for its result. `what` holds the words between "import" and the file
  // name, so {"csv", "items", "--fit"} gives "-d <data> import csv items --fit in.txt". Each call
  // replaces in.txt. The name is passed relative to the work directory, which is why the expected
  // messages read "domira: in.txt:" with no path.
  Ran import(const std::vector<std::string>& what, std::string_view input, bool dryRun = false) {
    writeText(work.path() / "in.txt", input);
    std::vector<std::string> arguments{"-d", data.path(), "import"};
    arguments.insert(arguments.end(), what.begin(), what.end());
    arguments.push_back("in.txt");
    if (dryRun) arguments.push_back("--dry-run");
    return runDomira(arguments, work.path());
  }
  // The directory is a parameter because the round-trip test exports from its own source directory
  // as well as from `data`. The empty error output is part of the check: a successful export that
  // had something to say about the key file still fails the test.
  std::string exported(const std::string& registerName, const std::filesystem::path& directory) {
    const Ran ran = runDomira({"-d", directory, "export", "csv", registerName}, work.path());
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.err, "") << "an import leaves the key file clean: nothing to rebuild";
    return ran.out;
  }
};

TEST_F(ImportTest, BadInputIsRefusedWithItsLineAndNothingIsWritten) {
  // This is the record that the `ohio,OH` case below collides with. The different case of the
  // letters shows that the uniqueness check ignores it.
  addRecords(data.path(), FileId::State, {[](RecordBuffer& r) {
               r.setText(STA::STATE, "OHIO");
               r.setText(STA::ABBREV, "OH");
             }});
  // With a record stored here, the items cases run against an existing data file, so the snapshot
  // compares its bytes and not just its absence.
  addRecords(data.path(), FileId::Items, {[](RecordBuffer& r) { r.setText(ITM::ROOM, "DEN"); }});
  const auto before = snapshot(data.path());
  struct Case {
    const char* register_;
    std::string input;
    std::string fault;  // the line after "domira: in.txt:"
  };
  // The messages quote values in a shortened, one-line form: the first case's 48-character text is
  // cut after 40 characters and followed by "...", and line breaks inside NOTES appear as spaces.
  // The 70000-byte cell is there to pass the 65536-byte limit on a row, which is reported ahead of
  // any complaint about the width of ITEM.
  const Case cases[] = {
      {"items", "ROOM,ITEM\r\nDEN,A DESCRIPTION LONGER THAN THIRTY-FIVE CHARACTERS\r\n",
       "2: ITEM 'A DESCRIPTION LONGER THAN THIRTY-FIVE CH...': longer than 35 characters"},
      {"items", "ROOM,ITEM\r\nDEN,\xe2\x82\xac\r\n", "2: ITEM '\xe2\x82\xac': a character that code page 437 does not have (U+20AC)"},
      {"items", "ROOM,ITEM\r\nDEN,\xff\r\n",  // the byte shown escaped
       "2: ITEM '\\xff': not UTF-8 text (for a file in Windows-1252 or Latin-1, name it with --encoding windows-1252 "
       "or --encoding latin1)"},
      {"items", "ROOM,VALUE\r\nDEN,12345678\r\n", "2: VALUE '12345678': more than 7 digits"},
      {"items", "ROOM,VALUE\r\nDEN,1.5\r\n", "2: VALUE '1.5': not a whole number of digits 0 to 9"},
      {"items", "ROOM,DOP\r\nDEN,3/95\r\n",
       "2: DOP '3/95': not a month in the form YYYY-MM or MM/YY (or a date of the month: YYYY-MM-DD, YYYY/MM/DD, MM/DD/YY, M/D/YYYY)"},
      {"addresses", "LAST_NAME,PHONE\r\nX,555-1234\r\n",
       "2: PHONE '555-1234': not in the form (999)999-9999: 10 digits, which spaces, hyphens, dots or parentheses may separate"},
      {"addresses", "LAST_NAME,PHONE\r\nX,555-CALL-NOW\r\n",
       "2: PHONE '555-CALL-NOW': not in the form (999)999-9999: 10 digits, which spaces, hyphens, dots or parentheses may separate"},
      {"addresses", "LAST_NAME,ZIP\r\nX,45\r\n", "2: ZIP '45': not in the form 99999-9999: 5 or 9 digits, which spaces, hyphens, dots or parentheses may separate"},
      {"items", "ITEM\r\nLAMP\r\n", "2: ROOM: blank, but every item is in a room"},
      {"items", "ROOM,COLOUR\r\nDEN,RED\r\n",
       "1: unknown column 'COLOUR' (the columns are ROOM, ITEM, VALUE, MODEL_NO, SER_NO, DOP; --ignore-unknown skips "
       "the others)"},
      {"items", "ROOM,ROOM\r\n", "1: column ROOM named twice"},
      {"items", "ROOM,ITEM\r\nDEN\r\n", "2: 1 cell where the header has 2"},
      {"items", "ROOM,ITEM\r\nDEN,A,B\r\n", "2: 3 cells where the header has 2"},
      {"items", "ROOM,ITEM\r\nDEN,\"LAMP\r\n", "2: a quoted field that is never closed"},
      {"items", "ROOM,ITEM\r\nDEN,\"LA\"MP\r\n", "2: text after the closing quote of a field"},
      {"items", "ROOM,ITEM\r\nDEN,LA\"MP\"\r\n", "2: a quote inside a field that does not start with one"},
      {"items", "", "empty: no header row"},
      {"items", "ROOM,ITEM\r\nDEN," + std::string(70000, 'A') + "\r\n", "2: a row longer than 65536 bytes"},
      {"addresses", "LAST_NAME,BIRTH_DATE\r\nX,1950-02-30\r\n",
       "2: BIRTH_DATE '1950-02-30': not a real date from 1801-01-01 to 2099-12-31"},
      {"addresses", "LAST_NAME,BIRTH_DATE\r\nX,02.28.50\r\n",
       "2: BIRTH_DATE '02.28.50': not a date in the form YYYY-MM-DD (or YYYY/MM/DD, MM/DD/YY, M/D/YYYY)"},
      {"addresses", "LAST_NAME,NOTES\r\nX,\"1\n2\n3\n4\"\r\n", "2: NOTES '1 2 3 4': more than 3 lines"},
      {"valuables", "VALUABLE,INSURED\r\nRING,YEP\r\n", "2: INSURED 'YEP', but a valuable is insured YES or NO"},
      {"states", "STATE,ABBREV\r\nohio,OH\r\n",
       "2: STATE 'ohio', ABBREV 'OH': stored already; a STATE and ABBREV may be there only once (in capitals or not)"},
      {"states", "ABBREV,STATE\r\nIA,IOWA\r\nIA,Iowa\r\n",
       "3: STATE 'Iowa', ABBREV 'IA': as on line 2; a STATE and ABBREV may be there only once (in capitals or not)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // This is deliberately not a dry run: the import is free to write, so the unchanged snapshot
    // below shows that the refusal itself kept the files as they were.
    const Ran ran = import({"csv", c.register_}, c.input);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.out, "");
    // Faults that have a line number follow the colon directly ("in.txt:2: ..."), while the one
    // about the whole file has a space ("in.txt: empty: ..."). Only that fault starts with 'e', so
    // its first letter picks the form; a new case starting with 'e' would get the space too.
    EXPECT_EQ(ran.err, "domira: in.txt:" + std::string(c.fault[0] == 'e' ? " " : "") + c.fault +
                           "\ndomira: in.txt: nothing imported (1 fault)\n" + kFitHint);
    EXPECT_EQ(snapshot(data.path()), before);
  }
}

TEST_F(ImportTest, EveryFaultIsListedUpToALimitAndTheMissingFileIsNotCreated) {
  std::string input = "ROOM,VALUE\r\n";
  for (int i = 0; i < 60; ++i) input += "DEN,X\r\n";
  // A blank VALUE is no fault, so this 61st row must leave the total at 60.
  input += "DEN,\r\n";
  const Ran ran = import({"csv", "items"}, input);
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.err.find("domira: in.txt:51: VALUE 'X'"), std::string::npos);
  EXPECT_EQ(ran.err.find("domira: in.txt:52:"), std::string::npos);
  EXPECT_NE(ran.err.find("domira: in.txt: 10 more faults not listed\ndomira: in.txt: nothing imported (60 faults)\n"),
            std::string::npos);
  EXPECT_EQ(entriesOf(data.path()), std::vector<std::string>{});
}

TEST_F(ImportTest, WhatSpreadsheetsAddIsTakenInStride) {
  // A byte order mark, LF line ends, column names in small letters, empty lines at the end.
  const Ran ran = import({"csv", "items"}, "\xEF\xBB\xBFroom,item\nDEN,LAMP\n\n\n", true);
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  // The dry run prints a full export header even though the input has two columns. A missing VALUE
  // shows as 0, while missing text and a missing DOP show as nothing.
  EXPECT_EQ(ran.out, "ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\r\nDEN,LAMP,0,,,\r\n"
                     "would add 1 record to items (ITEMS.DAT); nothing written\n");
  // A five-digit postal code fills the first five places, as the form takes it typed.
  EXPECT_EQ(import({"csv", "addresses"}, "LAST_NAME,ZIP\r\nX,45402\r\nY,45402-1234\r\n", true).out,
            "LAST_NAME,FIRST_NAME,SPOUSE,STREET,CITY,STATE,ZIP,PHONE,BIRTH_DATE,NOTES\r\n"
            "X,,,,,,45402,,,\r\nY,,,,,,45402-1234,,,\r\n"
            "would add 2 records to addresses (ADDRESS.DAT); nothing written\n");
  // A telephone number as people type it: the digits with the usual separators.
  EXPECT_EQ(import({"csv", "addresses"}, "LAST_NAME,PHONE\r\nA,(555) 123-4567\r\nB,555-123-4567\r\n"
                                         "C,555.123.4567\r\nD,5551234567\r\n", true).out,
            "LAST_NAME,FIRST_NAME,SPOUSE,STREET,CITY,STATE,ZIP,PHONE,BIRTH_DATE,NOTES\r\n"
            "A,,,,,,,(555)123-4567,,\r\nB,,,,,,,(555)123-4567,,\r\n"
            "C,,,,,,,(555)123-4567,,\r\nD,,,,,,,(555)123-4567,,\r\n"
            "would add 4 records to addresses (ADDRESS.DAT); nothing written\n");
  // Where there is one column an empty line is a blank record, as export writes it.
  EXPECT_EQ(import({"csv", "rooms"}, "ROOM\r\n\r\nDEN\r\n", true).out,
            "ROOM\r\n\r\nDEN\r\nwould add 2 records to rooms (ROOMS.DAT); nothing written\n");
}

TEST_F(ImportTest, DryRunShowsWhatWouldBeAddedAndWritesNothing) {
  const Ran ran = import({"csv", "rooms"}, "ROOM\r\nDEN\r\nATTIC\r\n", true);
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  // The rows are shown in the order of the input, DEN before ATTIC, not sorted.
  EXPECT_EQ(ran.out, "ROOM\r\nDEN\r\nATTIC\r\nwould add 2 records to rooms (ROOMS.DAT); nothing written\n");
  EXPECT_EQ(entriesOf(data.path()), std::vector<std::string>{});
}

TEST_F(ImportTest, ColumnsInAnyOrderAMissingOneBlankAndAddedAfterWhatIsThere) {
  addRecords(data.path(), FileId::Items, {[](RecordBuffer& r) {
               r.setText(ITM::ROOM, "DEN");
               r.setText(ITM::ITEM, "LAMP");
             }});
  // Only the first row is wrong (z0195), but the whole file must be refused, including the valid
  // KETTLE row after it.
  const Ran ran = import({"csv", "items"}, "dop,ITEM,ROOM\nz0195,'=SUM,KITCHEN\n,\"KETTLE, \"\"OLD\"\"\",KITCHEN\n");
  EXPECT_EQ(ran.exitCode, 1) << "a pattern takes only digits";
  const Ran good = import({"csv", "items"}, "dop,ITEM,ROOM\n0195,'=SUM,KITCHEN\n,\"KETTLE, \"\"OLD\"\"\",KITCHEN\n");
  EXPECT_EQ(good.exitCode, 0) << good.err;
  // The count also checks the refused run above: had it stored the KETTLE row, this run would
  // report one record added and one already present. The doubled quotes in the input stand for a
  // single quote character in the value.
  EXPECT_EQ(good.out, "added 2 records to items (ITEMS.DAT)\n");
  // The expected rows stand in order of ITEM ('=SUM, KETTLE, LAMP), so the lamp stored first comes
  // out last. The month typed as 0195 comes back as 1995-01, and the column `dop` is matched
  // although it is in small letters.
  EXPECT_EQ(exported("items", data.path()),
            "ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\r\n"
            "KITCHEN,'=SUM,0,,,1995-01\r\n"
            "KITCHEN,\"KETTLE, \"\"OLD\"\"\",0,,,\r\n"
            "DEN,LAMP,0,,,\r\n");
}

// A record of every register with every field set (and the awkward values), exported,
// imported into an empty directory and exported again.
TEST_F(ImportTest, CsvRoundTripOfEveryRegisterKeepsEveryField) {
  TempDirectory source;
  addRecords(source.path(), FileId::Items,
             {[](RecordBuffer& r) {
                r.setText(ITM::ROOM, "KITCHEN");
                // The comma and the quotes force CSV quoting, the leading minus sign looks like a
                // formula to a spreadsheet, and \x82 is é in code page 437, so it must survive the
                // conversion to UTF-8 and back.
                r.setText(ITM::ITEM, "-TOASTER, \"2\" \x82");
                // This is the largest value the field takes, since input of more than 7 digits is
                // refused.
                r.setNumber(ITM::VALUE, 9999999);
                // The apostrophe belongs to the stored value here. Export and import must not
                // mistake it for one added to guard a formula, or it would be lost on the way.
                r.setText(ITM::MODEL_NO, "'=A1");
                r.setText(ITM::SER_NO, "  LEADING BLANKS");
                // The number is the month followed by a two-digit year, so 1299 is December of
                // year 99. The 101 set for the valuable below is 0101, January of year 01, whose
                // leading zero a number cannot hold.
                r.setNumber(ITM::DOP, 1299);
              },
              [](RecordBuffer& r) { r.setText(ITM::ROOM, "DEN"); }});
  addRecords(source.path(), FileId::Rooms, {[](RecordBuffer& r) { r.setText(ROM::ROOM, "@ROOM"); }});
  addRecords(source.path(), FileId::Valuable, {[](RecordBuffer& r) {
               r.setText(VAL::VALUABLE, "RING");
               r.setNumber(VAL::DOP, 101);
               r.setNumber(VAL::VALUE, 1);
               r.setText(VAL::SERIAL_NO, "S");
               r.setText(VAL::INSURED, "NO");
               r.setText(VAL::LOCATION, "SAFE");
               // An empty first line and an indented second one must keep their place and their
               // blanks. The last line is 34 characters long but 40 bytes in UTF-8, as each of the
               // three shading glyphs takes three bytes, so a limit of 35 counted in bytes would
               // refuse it.
               r.setMemo(memoLines({"", "  MIDDLE", "\xb0\xb1\xb2 THIRTY-FIVE CHARACTERS EXACTLY"}));
             }});
  addRecords(source.path(), FileId::Papers, {[](RecordBuffer& r) {
               r.setText(PAP::TITLE, "DEED");
               r.setText(PAP::LOCATION, "BANK");
               r.setText(PAP::TYPE_PAPER, "PROPERTY");
               r.setNumber(PAP::VALUE, 250000);
               r.setNumber(PAP::DATE_ACQUIRE, 1287);
               r.setText(PAP::PAPER_ID, "+1");
               r.setMemo(memoLines({"ONE"}));
             }});
  addRecords(source.path(), FileId::Location, {[](RecordBuffer& r) { r.setText(LOC::LOCATION, "BANK"); }});
  addRecords(source.path(), FileId::PaperType, {[](RecordBuffer& r) { r.setText(PAT::TYPE_PAPER, "WILL"); }});
  addRecords(source.path(), FileId::Address, {[](RecordBuffer& r) {
                                                r.setText(ADD::LAST_NAME, "SMITH");
                                                r.setText(ADD::FIRST_NAME, "ANN");
                                                r.setText(ADD::SPOUSE, "BOB");
                                                r.setText(ADD::STREET, "1 MAIN ST");
                                                r.setText(ADD::CITY, "SPRINGFIELD");
                                                r.setText(ADD::STATE, "IL");
                                                r.setNumber(ADD::ZIP, 627011234);
                                                // 2175550123 is greater than 2147483647, so this
                                                // number does not fit a signed 32-bit integer
                                                // anywhere on its way through storage, export or
                                                // import.
                                                r.setNumber(ADD::PHONE, 2175550123);
                                                // The last day of the range that import accepts,
                                                // 1801-01-01 to 2099-12-31.
                                                r.setNumber(ADD::BIRTH_DATE, dayNumber({2099, 12, 31}));
                                                r.setMemo(memoLines({"A", "B", "C"}));
                                              }});
  addRecords(source.path(), FileId::State, {[](RecordBuffer& r) {
                                              r.setText(STA::STATE, "ILLINOIS");
                                              r.setText(STA::ABBREV, "IL");
                                            }});
  for (const char* name : {"items", "rooms", "valuables", "papers", "locations", "paper-types", "addresses", "states"}) {
    SCOPED_TRACE(name);
    const std::string first = exported(name, source.path());
    // The exported text goes back in untouched, with no --encoding or other option: what export
    // writes must be readable by import's defaults.
    const Ran ran = import({"csv", name}, first);
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(exported(name, data.path()), first);
  }
}

// What spreadsheets and address books write for a value is taken as the form export
// writes: each variant's dry run shows the same record as the plain form's.
TEST_F(ImportTest, TheFormsSpreadsheetsWriteAreTakenBack) {
  // `plain` is the reference row and each variant must give exactly its output. A case without
  // variants only checks that the plain row is accepted.
  struct Case {
    const char* register_;
    const char* header;
    std::string plain;
    std::vector<std::string> variants;
  };
  // A day or a time of day is dropped where only a month is kept. A dot or comma followed by three
  // digits groups thousands, so 1.234 is 1234, and decimals of 00 are dropped. A leading 1 or +1
  // before a ten-digit telephone number is removed. The last entry's `plain` holds two records,
  // ROOM and 'TIS ROOM.
  const Case cases[] = {
      {"items", "ROOM,DOP", "DEN,12/05",
       {"DEN,2005-12", "DEN,2005/12/01", "DEN,12/01/05", "DEN,12/1/2005", "DEN,2005-12-01", "DEN,2005/12/01 00:00:00",
        "DEN,12/1/2005 0:00", "DEN,2005-12-01T00:00:00"}},
      {"items", "ROOM,VALUE", "DEN,1234",
       {"DEN,\"1,234\"", "DEN,$1234", "DEN,\"$1,234\"", "DEN,1 234", "DEN,1.234", "DEN,\"1.234,00\"", "DEN,1234.00",
        "DEN,1234 \xE2\x82\xAC"}},
      {"addresses", "LAST_NAME,PHONE", "X,6175550199", {"X,+1 617 555 0199", "X,+1 (617) 555-0199", "X,1-617-555-0199"}},
      {"addresses", "LAST_NAME,BIRTH_DATE", "X,1934-01-20",
       {"X,1934/01/20", "X,01/20/34", "X,1/20/1934", "X,1934-01-20 00:00:00"}},
      // A leading apostrophe that guards nothing is the value's own.
      {"rooms", "ROOM", "ROOM\r\n'TIS ROOM", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    // Every run in this test is a dry run. Nothing is stored, so a variant cannot be skipped as
    // already present and its record is printed for comparison.
    const Ran plain = import({"csv", c.register_}, std::string(c.header) + "\r\n" + c.plain + "\r\n", true);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    for (const std::string& variant : c.variants) {
      SCOPED_TRACE(variant);
      const Ran ran = import({"csv", c.register_}, std::string(c.header) + "\r\n" + variant + "\r\n", true);
      EXPECT_EQ(ran.exitCode, 0) << ran.err;
      EXPECT_EQ(ran.out, plain.out);
    }
  }
  // The line breaks on both sides make this match a whole row, so the apostrophe must be the first
  // character of the value and nothing may be put before it.
  EXPECT_NE(import({"csv", "rooms"}, "ROOM\r\n'TIS ROOM\r\n", true).out.find("\r\n'TIS ROOM\r\n"), std::string::npos);
  // 1.5 is a real fraction, and in the others a group after a separator does not have three
  // digits: 23 in 1,23, 34 in 12,34,567 and 56 in 1.234.56. Guessing at such a number could store
  // a wrong amount, so each must be refused.
  for (const char* wrong : {"DEN,1.5", "DEN,\"1,23\"", "DEN,\"12,34,567\"", "DEN,1.234.56"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(import({"csv", "items"}, std::string("ROOM,VALUE\r\n") + wrong + "\r\n", true).exitCode, 1);
  }
}

TEST_F(ImportTest, SeparatorsAndEncodingsAsSpreadsheetsWriteThem) {
  // The UTF-8, comma-separated form is the reference. Every other separator and encoding below
  // must produce this same output, with É (the bytes C3 89) intact.
  const std::string plain = import({"csv", "items"}, "ROOM,ITEM\r\nD\xC3\x89N,CAF\xC3\x89 TABLE\r\n", true).out;
  ASSERT_NE(plain.find("would add 1 record"), std::string::npos) << plain;
  // Turns the test's UTF-8 text into UTF-16 with a byte order mark, in either byte order. It
  // handles ASCII and the two-byte characters that start with C3, which is all these inputs use.
  auto utf16 = [](std::string_view text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (size_t i = 0; i < text.size(); ++i) {
      // The cast matters where char is signed: C3 would otherwise widen to FFC3 and miss the test
      // on the next line. For É the second byte is 89, so C0 | (89 & 3F) gives C9, its code point.
      char16_t unit = static_cast<unsigned char>(text[i]);
      if (unit == 0xC3) unit = 0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F);  // the two-byte É only
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      // The braces build a string from the two characters themselves, so the zero byte in each
      // ASCII unit is kept and does not end the text.
      out += little ? std::string{low, high} : std::string{high, low};
    }
    return out;
  };
  struct Case {
    std::string input;
    std::vector<std::string> options;
  };
  // No option names the separator or the UTF-16 form: the program has to work them out from the
  // file. Only the single-byte encodings are named, because a lone C9 byte is not valid UTF-8.
  const Case cases[] = {
      {"ROOM;ITEM\r\nD\xC3\x89N;CAF\xC3\x89 TABLE\r\n", {}},
      {"ROOM\tITEM\r\nD\xC3\x89N\tCAF\xC3\x89 TABLE\r\n", {}},
      {"\xEF\xBB\xBFROOM,ITEM\r\nD\xC3\x89N,CAF\xC3\x89 TABLE\r\n", {}},
      {utf16("ROOM,ITEM\r\nD\xC3\x89N,CAF\xC3\x89 TABLE\r\n", true), {}},
      {utf16("ROOM;ITEM\r\nD\xC3\x89N;CAF\xC3\x89 TABLE\r\n", false), {}},
      {"ROOM,ITEM\r\nD\xC9N,CAF\xC9 TABLE\r\n", {"--encoding", "windows-1252"}},
      {"ROOM,ITEM\r\nD\xC9N,CAF\xC9 TABLE\r\n", {"--encoding", "latin1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> what{"csv", "items"};
    what.insert(what.end(), c.options.begin(), c.options.end());
    const Ran ran = import(what, c.input, true);
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.out, plain);
  }
  // Windows-1252 is not Latin-1 in 0x80 to 0x9F: its right quote is one, Latin-1's a control.
  EXPECT_EQ(import({"csv", "items", "--encoding", "windows-1252"}, "ROOM,ITEM\r\nDEN,\x93HI\x94\r\n", true).exitCode, 1);
  // An encoding the program does not know is a mistake in the command and gives exit code 2,
  // whereas a file it refuses gives 1.
  EXPECT_EQ(import({"csv", "items", "--encoding", "utf-7"}, "ROOM\r\n", true).exitCode, 2);
}

TEST_F(ImportTest, AZipThatLostItsLeadingZerosIsRestoredAndSaid) {
  // ZIPs of four and three digits are filled with zeros on the left to five. Two digits are too
  // few: the refusal test expects 45 to be a fault. The repair is a note on the error output, and
  // the import still succeeds.
  const Ran ran = import({"csv", "addresses"}, "LAST_NAME,FIRST_NAME,ZIP\r\nDOE,JANE,2134\r\nROE,RICHARD,501\r\n", true);
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_NE(ran.out.find("DOE,JANE,,,,,02134,"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("ROE,RICHARD,,,,,00501,"), std::string::npos) << ran.out;
  EXPECT_EQ(ran.err, "domira: in.txt:2: JANE DOE: ZIP 2134 taken as 02134\n"
                     "domira: in.txt:3: RICHARD ROE: ZIP 501 taken as 00501\n");
}

// Bytes 0x01 to 0x1F of code page 437 show as glyphs, but a printer obeys them.
TEST_F(ImportTest, TheCodePagesControlGlyphsAreRefusedAsTheFormsRefuseThem) {
  // In code page 437 these five are the bytes 0D, 0C, 1B, 07 and 03, among them carriage return,
  // form feed, escape and bell. They do exist in the code page, so the check for characters it
  // lacks would let them through and a separate rule must refuse them.
  for (const char* glyph : {"\xE2\x99\xAA", "\xE2\x99\x80", "\xE2\x86\x90", "\xE2\x80\xA2", "\xE2\x99\xA5"}) {
    SCOPED_TRACE(glyph);
    const Ran ran = import({"csv", "items"}, std::string("ROOM,ITEM\r\nDEN,A") + glyph + "B\r\n");
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.err.find(": a character the forms do not take (U+"), std::string::npos) << ran.err;
  }
  EXPECT_EQ(entriesOf(data.path()), std::vector<std::string>{});
}

// A width exactly filled is taken; one character more is refused, not cut.
TEST_F(ImportTest, AValueOneCharacterTooLongIsRefused) {
  // 35 is the width of both ITEM and a line of COMMENTS, so the same string serves for both
  // limits.
  const std::string fits(35, 'A');
  EXPECT_EQ(import({"csv", "items"}, "ROOM,ITEM\r\nDEN," + fits + "\r\n", true).exitCode, 0);
  const Ran ran = import({"csv", "items"}, "ROOM,ITEM\r\nDEN," + fits + "B\r\n", true);
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.err.find("longer than 35 characters"), std::string::npos) << ran.err;
  // Three lines are allowed and the first two fit exactly; only the third, with 36 characters, is
  // at fault. This shows that the width is checked for each line and not just for the first.
  const Ran memo = import({"csv", "valuables"}, "VALUABLE,COMMENTS\r\nRING,\"" + fits + "\n" + fits + "\n" + fits + "B\"\r\n", true);
  EXPECT_EQ(memo.exitCode, 1);
  EXPECT_NE(memo.err.find("a line longer than 35 characters"), std::string::npos) << memo.err;
}

TEST_F(ImportTest, ARecordThatWouldNeverBeListedIsRefusedAndTrailingBlankLinesAreNone) {
  const Ran valuable = import({"csv", "valuables"}, "VALUABLE,VALUE\r\n,500\r\n");
  EXPECT_EQ(valuable.exitCode, 1);
  // Only the first line is compared, because the summary and the hint about --fit follow it.
  EXPECT_EQ(valuable.err.substr(0, valuable.err.find('\n')),
            "domira: in.txt:2: VALUABLE blank: the record would never be listed (no list, report or total shows it)");
  const Ran card = import({"csv", "addresses"}, "LAST_NAME,CITY\r\n,AKRON\r\n");
  EXPECT_NE(card.err.find("in.txt:2: LAST_NAME blank: the record would never be listed"), std::string::npos) << card.err;
  // This must stay ahead of the import of locations below, which really writes. Up to here both
  // imports were refused, so not even an empty data file may exist.
  EXPECT_EQ(entriesOf(data.path()), std::vector<std::string>{});
  // Blank lines at the end of a one-column file are no records; inside it a blank room is one.
  EXPECT_EQ(import({"csv", "locations"}, "LOCATION\r\nBANK\r\n\r\n\r\n").out, "added 1 record to locations (LOCATION.DAT)\n");
  // Of the two blank lines, the one between DEN and ATTIC is a record and the one at the end is
  // not, which makes three records.
  EXPECT_EQ(import({"csv", "rooms"}, "ROOM\r\nDEN\r\n\r\nATTIC\r\n\r\n", true).out,
            "ROOM\r\nDEN\r\n\r\nATTIC\r\nwould add 3 records to rooms (ROOMS.DAT); nothing written\n");
  // With --fit the record is skipped and said.
  const Ran fitted = import({"csv", "valuables", "--fit"}, "VALUABLE,VALUE\r\nRING,1\r\n,500\r\n");
  EXPECT_EQ(fitted.exitCode, 0) << fitted.err;
  // The label between the line number and "skipped" is empty because it is made from the field
  // that is blank, hence the two colons in a row.
  EXPECT_EQ(fitted.err, "domira: in.txt:3: : skipped: VALUABLE blank: the record would never be listed (no list, "
                        "report or total shows it)\n");
  EXPECT_EQ(fitted.out, "added 1 record to valuables (VALUABLE.DAT); skipped 1 record that could not be taken\n");
}

TEST_F(ImportTest, ARecordStoredAlreadyIsNotAddedAgain) {
  const std::string input = "ROOM,ITEM,VALUE\r\nDEN,LAMP,5\r\nDEN,LAMP,5\r\nDEN,DESK,1\r\n";
  // The two identical LAMP rows are both added: a repeat within one file counts as a second item.
  // Only records stored before the run are treated as already present.
  EXPECT_EQ(import({"csv", "items"}, input).out, "added 3 records to items (ITEMS.DAT)\n");
  // The three rows of the first run are skipped. The new lamp differs only in VALUE, 6 instead of
  // 5, which is enough to make it another record.
  EXPECT_EQ(import({"csv", "items"}, input + "DEN,LAMP,6\r\n").out,
            "added 1 record to items (ITEMS.DAT); skipped 3 already present\n");
  EXPECT_EQ(exported("items", data.path()), "ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\r\n"
                                           "DEN,DESK,1,,,\r\nDEN,LAMP,5,,,\r\nDEN,LAMP,5,,,\r\n"
                                           "DEN,LAMP,6,,,\r\n");
  // A state stored already in every field is skipped, not refused as a key given twice.
  EXPECT_EQ(import({"csv", "states"}, "STATE,ABBREV\r\nOHIO,OH\r\n").exitCode, 0);
  // Compare the refusal test, where `ohio` against a stored OHIO is a fault: a record equal in
  // every field is skipped, while one that only shares the key is refused.
  EXPECT_EQ(import({"csv", "states"}, "STATE,ABBREV\r\nOHIO,OH\r\nIOWA,IA\r\n").out,
            "added 1 record to states (STATE.DAT); skipped 1 already present\n");
}

TEST_F(ImportTest, FitTakesWhatItCanAndSaysWhatItDidPerRecord) {
  // The note is 115 characters long and the memo holds 3 lines of 35, so it fills the notes and
  // leaves no space for the fields that have no column of their own.
  const std::string note =
      "Met at the lake house in the summer of 1998, she plays the cello and keeps bees; ask about the honey and "
      "the garden";
  const std::string input = "FIRST_NAME,LAST_NAME,EMAIL,ORG,NOTES,PHONE\r\n"
                            "Jane,Doe,jane@x.org,Acme,\"" + note + "\",\r\n"
                            "Al,Ng,al@y.org,,short,+33 6 12 34 56 78\r\n";
  // The same input is refused without --fit, and the hint points to the option. As nothing was
  // stored, the run below adds both records as new.
  const Ran strict = import({"csv", "addresses"}, input);
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_TRUE(strict.err.ends_with(kFitHint)) << strict.err;
  const Ran ran = import({"csv", "addresses", "--fit"}, input);
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  // For Jane the notes are already full, so EMAIL and ORG are dropped and named. For Al there is
  // space, so EMAIL goes into the notes together with a PHONE that does not fit the ten-digit
  // form. His empty ORG is not mentioned.
  EXPECT_EQ(ran.err, "domira: in.txt:2: Jane Doe: EMAIL, ORG left out; NOTES cut at 105 characters\n"
                     "domira: in.txt:3: Al Ng: EMAIL, PHONE put in the notes\n");
  EXPECT_EQ(exported("addresses", data.path()),
            "LAST_NAME,FIRST_NAME,SPOUSE,STREET,CITY,STATE,ZIP,PHONE,BIRTH_DATE,NOTES\r\n"
            "Doe,Jane,,,,,,,,\"Met at the lake house in the summer\nof 1998, she plays the cello and\n"
            "keeps bees; ask about the honey and\"\r\n"
            "Ng,Al,,,,,,,,\"short\nEMAIL al@y.org; PHONE +33 6 12 34\n56 78\"\r\n");
  // A text too long is cut at its width.
  const Ran item = import({"csv", "items", "--fit"}, "ROOM,ITEM\r\nDEN," + std::string(40, 'L') + "\r\n", true);
  // The record is named by its fitted values, so the label shows the 35 letters that were kept and
  // not the 40 given.
  EXPECT_EQ(item.err, "domira: in.txt:2: DEN / " + std::string(35, 'L') + ": ITEM cut at 35 characters\n");
}

TEST_F(ImportTest, AnUnknownColumnIsSkippedWhenAsked) {
  // The unknown column sits between two known ones, so cells must be matched by their place in the
  // header: dropping COLOUR and closing the gap in only the header or the rows would put RED into
  // ITEM.
  const Ran ran = import({"csv", "items", "--ignore-unknown"}, "ROOM,COLOUR,ITEM\r\nDEN,RED,LAMP\r\n", true);
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(ran.out, "ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\r\nDEN,LAMP,0,,,\r\n"
                     "would add 1 record to items (ITEMS.DAT); ignored COLOUR 1; nothing written\n");
}

// A file of nothing but blank lines (a large one) holds no header; read in pieces, its
// size costs no memory.
TEST_F(ImportTest, AFileOfBlankLinesHasNoHeader) {
  // Both line ends are tried, which gives files of 4 MiB and 8 MiB. None of these lines may count
  // as a header, nor as a row of one.
  for (const char* line : {"\n", "\r\n"}) {
    std::string blank;
    for (int i = 0; i < 4 * 1024 * 1024; ++i) blank += line;
    const Ran ran = import({"csv", "items"}, blank);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_TRUE(ran.err.starts_with("domira: in.txt: empty: no header row\n")) << ran.err;
  }
  // Blank lines ahead of the header are passed over even for a one-column register, where a blank
  // line after the header and before a later record would count as a record.
  EXPECT_EQ(import({"csv", "rooms"}, "\r\n\r\nROOM\r\nDEN\r\n", true).out,
            "ROOM\r\nDEN\r\nwould add 1 record to rooms (ROOMS.DAT); nothing written\n");
}

}  // namespace
}  // namespace domira::testing
