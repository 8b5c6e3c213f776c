// Registers through a real spreadsheet program: gnumeric's ssconvert reads the xlsx that
// export writes back to the values of the CSV export, with text kept as text (leading
// zeros and all) and months and dates as dates; and a register that goes out as CSV, into
// a spreadsheet's own file and back comes in again with every value as it was.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <fstream>
#include <regex>

#include "cli/register_records.h"
#include "cli/run_domira.h"
#include "data/codec.h"
#include "exchange/csv.h"
#include "exchange/registers.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

using exchange::CsvReader;

// A household with what spreadsheets like to change: leading zeros of text (when
// `leadingZeros`: no CSV keeps them), a formula's first character, a comma and quotes,
// accents, a memo of several lines, months of two centuries, a zip with a leading zero, a
// five-digit zip, a blank phone, a birth date before the spreadsheets' first day.
void fillTrickyHousehold(const std::filesystem::path& dir, bool leadingZeros = true) {
  const std::string model = leadingZeros ? "007" : "T-7", serial = leadingZeros ? "-0042" : "-42 B",
                    valuableSerial = leadingZeros ? "0001" : "R-1", paperId = leadingZeros ? "00-17" : "D-17";
  addRecords(dir, FileId::Items, {
                                     [&](RecordBuffer& r) {
                                       r.setText(ITM::ROOM, "KITCHEN");
                                       r.setText(ITM::ITEM, "TOASTER, \"DELUXE\"");
                                       r.setNumber(ITM::VALUE, 1234567);
                                       r.setText(ITM::MODEL_NO, model);
                                       r.setText(ITM::SER_NO, serial);
                                       r.setNumber(ITM::DOP, 395);
                                     },
                                     [&](RecordBuffer& r) {
                                       r.setText(ITM::ROOM, "DEN");
                                       r.setText(ITM::ITEM, "CAF\x82 TABLE");
                                       r.setNumber(ITM::VALUE, 40);
                                       r.setNumber(ITM::DOP, 1225);
                                     },
                                     [&](RecordBuffer& r) { r.setText(ITM::ROOM, "ATTIC"); },
                                 });
  addRecords(dir, FileId::Rooms, {[&](RecordBuffer& r) { r.setText(ROM::ROOM, "@HALL"); },
                                  [&](RecordBuffer& r) { r.setText(ROM::ROOM, "KITCHEN"); }});
  addRecords(dir, FileId::Valuable, {[&](RecordBuffer& r) {
               r.setText(VAL::VALUABLE, "RING");
               r.setNumber(VAL::DOP, 1299);
               r.setNumber(VAL::VALUE, 900);
               r.setText(VAL::SERIAL_NO, valuableSerial);
               r.setText(VAL::INSURED, "YES");
               r.setText(VAL::LOCATION, "SAFE");
               r.setMemo(memoLines({"GOLD, 18 CARAT", "", "=NOT A FORMULA"}));
             }});
  addRecords(dir, FileId::Papers, {[&](RecordBuffer& r) {
               r.setText(PAP::TITLE, "DEED");
               r.setText(PAP::LOCATION, "BANK");
               r.setText(PAP::TYPE_PAPER, "PROPERTY");
               r.setNumber(PAP::VALUE, 250000);
               r.setNumber(PAP::DATE_ACQUIRE, 101);
               r.setText(PAP::PAPER_ID, paperId);
             }});
  addRecords(dir, FileId::Location, {[&](RecordBuffer& r) { r.setText(LOC::LOCATION, "BANK"); }});
  addRecords(dir, FileId::PaperType, {[&](RecordBuffer& r) { r.setText(PAT::TYPE_PAPER, "+PLUS"); }});
  addRecords(dir, FileId::Address, {
                                       [&](RecordBuffer& r) {
                                         r.setText(ADD::LAST_NAME, "M\x81LLER");
                                         r.setText(ADD::FIRST_NAME, "ANNA");
                                         r.setText(ADD::STREET, "1 MAIN ST");
                                         r.setText(ADD::CITY, "PORTLAND");
                                         r.setText(ADD::STATE, "OR");
                                         r.setNumber(ADD::ZIP, 972010000);
                                         r.setNumber(ADD::BIRTH_DATE, dayNumber({1950, 2, 28}));
                                         r.setMemo(memoLines({"FIRST LINE", "SECOND"}));
                                       },
                                       [&](RecordBuffer& r) {
                                         r.setText(ADD::LAST_NAME, "PE\xa4" "A");
                                         r.setNumber(ADD::ZIP, 21340000);
                                         r.setNumber(ADD::PHONE, 6175550199);
                                         r.setNumber(ADD::BIRTH_DATE, dayNumber({1850, 7, 4}));
                                       },
                                   });
  addRecords(dir, FileId::State, {[&](RecordBuffer& r) {
               r.setText(STA::STATE, "OREGON");
               r.setText(STA::ABBREV, "OR");
             }});
}

std::vector<std::vector<std::string>> rowsOf(std::string_view csv) {
  std::vector<std::vector<std::string>> rows;
  CsvReader reader(csv, 1 << 20);
  while (auto row = reader.next()) rows.push_back(row->cells);
  EXPECT_EQ(reader.error(), "");
  return rows;
}

// ssconvert as a user runs it; fails the test (not skips it) when it is missing, since the
// exchange is tested with the tool itself.
void ssconvert(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& options = "") {
  const std::string command = "ssconvert " + options + " '" + from.string() + "' '" + to.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << " (gnumeric's ssconvert is needed)";
  ASSERT_TRUE(std::filesystem::exists(to)) << command;
}

// The CSV as the cells show, from the stated formats: what a user sees in the sheet.
const std::string kAsShown = "--export-type=Gnumeric_stf:stf_assistant -O 'separator=, format=preserve eol=windows'";

// One member of a zip file (an xlsx is one), read with libarchive.
std::string zipMember(const std::filesystem::path& zip, std::string_view name) {
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  std::string bytes;
  if (archive_read_open_filename(a, zip.c_str(), 1 << 16) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
      if (archive_entry_pathname(entry) != name) continue;
      char buffer[1 << 16];
      for (la_ssize_t n; (n = archive_read_data(a, buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
      break;
    }
  }
  archive_read_free(a);
  return bytes;
}

class SpreadsheetTest : public ::testing::Test {
 protected:
  TempDirectory work, data;
  void SetUp() override { fillTrickyHousehold(data.path()); }

  std::string exported(const std::string& kind, const std::string& name, const std::string& file = "") {
    std::vector<std::string> arguments{"-d", data.path(), "export", kind, name};
    if (!file.empty()) arguments.insert(arguments.end(), {"-o", file});
    const Ran ran = runDomira(arguments, work.path());
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    return ran.out;
  }
};

TEST_F(SpreadsheetTest, SsconvertReadsTheWorkbookBackToTheValuesOfTheCsvExport) {
  for (int i = 0; i < kFileCount; ++i) {
    const std::string name(exchange::registerName(static_cast<FileId>(i)));
    SCOPED_TRACE(name);
    const std::string csv = exported("csv", name);
    exported("xlsx", name, name + ".xlsx");
    ssconvert(work.path() / (name + ".xlsx"), work.path() / (name + ".csv"), kAsShown);
    auto want = rowsOf(csv);
    // A sheet's text cell is never a formula: the CSV's guard has no place in it.
    for (auto& row : want)
      for (auto& cell : row) cell = exchange::unguardedCell(cell);
    EXPECT_EQ(rowsOf(contentsOf(work.path() / (name + ".csv"))), want);
  }
}

TEST_F(SpreadsheetTest, TheWorkbookHoldsTextAsTextNumbersAsNumbersMonthsAndDatesAsDates) {
  exported("xlsx", "items", "items.xlsx");
  exported("xlsx", "addresses", "addresses.xlsx");
  const std::string items = zipMember(work.path() / "items.xlsx", "xl/worksheets/sheet1.xml");
  ASSERT_NE(items, "");
  // The header row frozen, with a filter over every column and row.
  EXPECT_NE(items.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
            std::string::npos);
  EXPECT_NE(items.find("<autoFilter ref=\"A1:F4\"/>"), std::string::npos);
  // KITCHEN's row (the fourth: ATTIC, DEN, KITCHEN in key order)
  const std::regex cellOf("<c r=\"([A-F])4\"([^>]*)>");
  std::map<std::string, std::string> kinds;
  for (auto it = std::sregex_iterator(items.begin(), items.end(), cellOf); it != std::sregex_iterator(); ++it)
    kinds[(*it)[1]] = (*it)[2];
  ASSERT_EQ(kinds.size(), 6u);
  for (const char* text : {"A", "B", "D", "E"}) EXPECT_NE(kinds[text].find("t=\"inlineStr\""), std::string::npos) << text;
  for (const char* number : {"C", "F"}) EXPECT_EQ(kinds[number].find("t="), std::string::npos) << number;
  // The default CSV of ssconvert shows values, not formats: a date shows as one.
  ssconvert(work.path() / "items.xlsx", work.path() / "values.csv");
  const auto rows = rowsOf(contentsOf(work.path() / "values.csv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"KITCHEN", "TOASTER, \"DELUXE\"", "1234567", "007", "-0042", "1995/03/01"}));
  ssconvert(work.path() / "addresses.xlsx", work.path() / "addresses.csv");
  const auto addresses = rowsOf(contentsOf(work.path() / "addresses.csv"));
  ASSERT_EQ(addresses.size(), 3u);
  EXPECT_EQ(addresses[1][8], "1950/02/28");
  EXPECT_EQ(addresses[2][6], "02134");
  EXPECT_EQ(addresses[2][8], "1850-07-04") << "before the sheets' first day: text";
}

// A pipe cannot take a zip written as libxlsxwriter writes it (it goes back to each
// member's header): the workbook is made aside and copied into it whole.
TEST_F(SpreadsheetTest, AWorkbookGoesIntoAPipeToo) {
  const std::string piped = exported("xlsx", "addresses", "/dev/stdout");
  std::ofstream(work.path() / "piped.xlsx", std::ios::binary) << piped;
  exported("xlsx", "addresses", "file.xlsx");
  ssconvert(work.path() / "piped.xlsx", work.path() / "piped.csv", kAsShown);
  ssconvert(work.path() / "file.xlsx", work.path() / "file.csv", kAsShown);
  EXPECT_EQ(rowsOf(contentsOf(work.path() / "piped.csv")).size(), 3u);
  EXPECT_EQ(contentsOf(work.path() / "piped.csv"), contentsOf(work.path() / "file.csv"));
}

// Every register out as CSV, into a spreadsheet's own file and back to CSV as the
// spreadsheet writes it (months and dates in its own form, the zip 02134 as 2134, the
// formula guard taken as the mark of a text cell), then into an empty directory: import
// takes every record with every value as it was. Text with leading zeros is left out,
// since no spreadsheet keeps them in a CSV (see the workbook above).
TEST(SpreadsheetRoundTrip, EveryRegisterThroughASpreadsheetsOwnFileComesBackWithEqualValues) {
  TempDirectory work, data, empty;
  fillTrickyHousehold(data.path(), false);
  for (int i = 0; i < kFileCount; ++i) {
    const std::string name(exchange::registerName(static_cast<FileId>(i)));
    SCOPED_TRACE(name);
    const Ran exported = runDomira({"-d", data.path(), "export", "csv", name, "-o", name + ".csv"}, work.path());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    ssconvert(work.path() / (name + ".csv"), work.path() / (name + ".xlsx"));
    ssconvert(work.path() / (name + ".xlsx"), work.path() / (name + ".back.csv"));
    const Ran taken = runDomira({"-d", empty.path(), "import", "csv", name, name + ".back.csv", "--dry-run"}, work.path());
    ASSERT_EQ(taken.exitCode, 0) << taken.err << contentsOf(work.path() / (name + ".back.csv"));
    const size_t summary = taken.out.rfind("would add ");
    ASSERT_NE(summary, std::string::npos) << taken.out;
    EXPECT_EQ(rowsOf(taken.out.substr(0, summary)), rowsOf(contentsOf(work.path() / (name + ".csv"))));
  }
}

// A workbook that cannot be written whole (a file that cannot grow, as on a full disk):
// the command's own one line with the system's cause, none of the library's, no file.
TEST_F(SpreadsheetTest, AWorkbookThatCannotBeWrittenSaysWhyInTheProgramsWords) {
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const rlimit small{1024, old.rlim_max};
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const Ran ran = runDomira({"-d", data.path(), "export", "xlsx", "items", "-o", "items.xlsx"}, work.path());
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_EQ(ran.err, "domira: cannot write the workbook items.xlsx: File too large\n");
  EXPECT_EQ(entriesOf(work.path()), std::vector<std::string>{});
}

TEST_F(SpreadsheetTest, XlsxNeedsAFileAndARegister) {
  EXPECT_EQ(runDomira({"-d", data.path(), "export", "xlsx", "items"}, work.path()).exitCode, 2);
  EXPECT_EQ(runDomira({"-d", data.path(), "export", "xlsx", "items", "-o", "-"}, work.path()).exitCode, 2);
  EXPECT_EQ(runDomira({"-d", data.path(), "export", "xlsx", "cars", "-o", "c.xlsx"}, work.path()).exitCode, 2);
  EXPECT_FALSE(std::filesystem::exists(work.path() / "c.xlsx"));
}

}  // namespace
}  // namespace domira::testing
