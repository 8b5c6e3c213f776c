// `import vcard` through the real program: the cards Google Contacts, Apple Contacts,
// Android and khard write (tests/cli/vcards/), refused without --fit with the hint and
// taken with it, with a report line for each card that lost something; the round trip of
// export and import; what it refuses, with its line.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/register_records.h"
#include "cli/run_domira.h"
#include "data/codec.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

void writeText(const std::filesystem::path& path, std::string_view text) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // program is started on it. Binary mode keeps the line ends exactly as the test gives them.
  std::ofstream(path, std::ios::binary) << text;
}

// The last line of every refusal in these tests, whether or not --fit could help with that input.
std::string hintFor(const std::string& file) {
  return "domira: " + file +
         ": --fit takes every record it can: it cuts what is too long, puts what has no field into the notes, skips "
         "what still cannot be stored, and says so for each record\n";
}

// Column order of the expected rows below; a blank field shows as two commas with nothing between
// them.
const std::string kHeader = "LAST_NAME,FIRST_NAME,SPOUSE,STREET,CITY,STATE,ZIP,PHONE,BIRTH_DATE,NOTES\r\n";

class VcardImportTest : public ::testing::Test {
 protected:
  TempDirectory work;  // the input files
  TempDirectory data;

  // The program runs in the work directory, so a bare file name finds the input and comes back
  // unchanged in the messages. The data directory holds nothing but what the import itself writes.
  Ran import(const std::string& file, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{"-d", data.path(), "import", "vcard", file};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return runDomira(arguments, work.path());
  }
  std::string exported(const std::filesystem::path& directory) {
    const Ran ran = runDomira({"-d", directory, "export", "csv", "addresses"}, work.path());
    // EXPECT, not ASSERT: an ASSERT returns without a value, which a function returning a string
    // cannot do.
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    return ran.out;
  }
};

struct Fixture {
  const char* file;
  // Each entry starts with the line number in the card file, and the number of entries also gives
  // the count in the "nothing imported" line.
  std::vector<std::string> refusal;  // the faults without --fit, before the summary and the hint
  std::vector<std::string> report;   // the lines with --fit, each after "domira: FILE:"
  std::string records;               // the export afterwards, without its header
};

TEST_F(VcardImportTest, TheCardsOfOtherProgramsRefusedWithTheHintAndTakenWithFit) {
  const Fixture fixtures[] = {
      {"google.vcf",
       {"1: NOTE 'Met at the 2019 neighbourhood picnic; le...': NOTES a line longer than 35 characters",
        "25: LAST_NAME blank: the record would never be listed (no list, report or total shows it)"},
       {"1: Christopher Alexander Montgomery: MIDDLE NAME, EMAIL, ORG, APARTMENT, TEL left out",
        "16: Pierre Martin: TEL, BDAY, POSTCODE, COUNTRY put in the notes",
        "25: newsletter@example.org: skipped: LAST_NAME blank: the record would never be listed (no list, report or "
        "total shows it)"},
       "Martin,Pierre,,1 Rue de Rivoli,Paris,,,,,\"TEL +33 6 12 34 56 78; BDAY 05/04;\nPOSTCODE 75001; COUNTRY France\"\r\n"
       "Montgomery,Christopher,Margaret,742 Evergreen Terrace,Portland,OR,97201,(503)555-0142,1958-11-23,\"Met at the "
       "2019 neighbourhood\npicnic; lent us the long ladder and\nnever asked for it back.\"\r\n"},
      {"apple.vcf",
       {"1: NOTE 'Orders the rye on Fridays and the sourdo...': NOTES a line longer than 35 characters"},
       {"1: Mary Jo Ray: ORG, EMAIL, CHILD, BDAY, STREET, TEL left out; STATE Illinois taken as IL"},
       "Acme Hardware,,,,,,,(312)555-0111,,\r\n"
       "Ray,Mary Jo,Samuel Ray,1060 West Addison Street,Chicago,IL,60613,(312)555-0123,,\"Orders the rye on Fridays "
       "and the\nsourdough on Sundays.\nAllergic to cats.\"\r\n"},
      {"android.vcf",
       {"1: NOTE 'Repariert gern Fahrr\u00e4der und verleiht W...': NOTES a line longer than 35 characters"},
       {"1: J\u00fcrgen M\u00fcller: TEL, EMAIL left out; X-ANDROID-CUSTOM, PHOTO not read"},
       "M\u00fcller,J\u00fcrgen,,Lindenstra\u00dfe 5,Chicago,IL,60614,(773)555-0188,1965-03-14,\"Repariert gern "
       "Fahrr\u00e4der und\nverleiht Werkzeug, fragt aber nach\ndem Werkzeug immer wieder.\"\r\n"
       "Ng,Al,,,,,,(617)555-0177,,\r\n"},
      {"khard.vcf",
       {"1: NOTE 'Plays chess on Sundays, usually at the l...': NOTES a line longer than 35 characters"},
       {"1: Lee Park: EMAIL put in the notes"},
       "Park,Lee,Sam Park,2 Oak Road,Dayton,OH,45402-1234,(937)555-0101,1988-03-01,\"Plays chess on Sundays, usually "
       "at\nthe library.\nEMAIL lee@example.org\"\r\n"},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.file);
    // The copy lets the program be given the bare name, which the expected messages repeat.
    std::filesystem::copy_file(std::filesystem::path(DOMIRA_VCARD_FIXTURES) / f.file, work.path() / f.file);
    const Ran strict = import(f.file);
    EXPECT_EQ(strict.exitCode, 1);
    std::string refusal;
    for (const std::string& line : f.refusal) refusal += "domira: " + std::string(f.file) + ":" + line + "\n";
    refusal += "domira: " + std::string(f.file) + ": nothing imported (" + std::to_string(f.refusal.size()) +
               (f.refusal.size() == 1 ? " fault)\n" : " faults)\n") + hintFor(f.file);
    EXPECT_EQ(strict.err, refusal);
    // One fault holds back the whole file: the Martin card in google.vcf has none of its own, and
    // still nothing is stored.
    EXPECT_EQ(entriesOf(data.path()), std::vector<std::string>{});

    const Ran fitted = import(f.file, {"--fit"});
    // Losses, and even a skipped card, leave the exit code at 0 under --fit; only the report on
    // stderr tells of them.
    EXPECT_EQ(fitted.exitCode, 0) << fitted.err;
    std::string report;
    for (const std::string& line : f.report) report += "domira: " + std::string(f.file) + ":" + line + "\n";
    EXPECT_EQ(fitted.err, report);
    EXPECT_EQ(exported(data.path()), kHeader + f.records);
    // The directory is emptied and made again under the same path. Otherwise the next fixture
    // would find these records, failing both the check that a refusal leaves nothing and the
    // comparison of the export.
    std::filesystem::remove_all(data.path());
    std::filesystem::create_directory(data.path());
  }
}

TEST_F(VcardImportTest, WhatExportWritesComesBackTheSameInEitherVersion) {
  TempDirectory source;
  addRecords(source.path(), FileId::Address,
             {[](RecordBuffer& r) {
                r.setText(ADD::LAST_NAME, "O;NEIL");
                r.setText(ADD::FIRST_NAME, "J,R");
                r.setText(ADD::SPOUSE, "KIM");
                r.setText(ADD::STREET, "12 \\ ELM");
                r.setText(ADD::CITY, "AKRON");
                r.setText(ADD::STATE, "OH");
                // A zip with a tail, 44308-1234, while the second record has one with a leading
                // zero and no tail, 02134.
                r.setNumber(ADD::ZIP, 443081234);
                r.setNumber(ADD::PHONE, 3305550100);
                r.setNumber(ADD::BIRTH_DATE, dayNumber({1970, 7, 4}));
                // A memo at its limits: a line of exactly 35 characters, the longest NOTES takes,
                // then one with bytes beyond ASCII, then a blank last line.
                r.setMemo(memoLines({std::string(35, 'X'), "\x82t\x82", ""}));
              },
              [](RecordBuffer& r) {
                r.setText(ADD::LAST_NAME, "NG");
                r.setNumber(ADD::ZIP, 21340000);
              }});
  for (const char* version : {"4.0", "3.0"}) {
    SCOPED_TRACE(version);
    const Ran cards = runDomira({"-d", source.path(), "export", "vcard", "--vcard-version", version, "-o", "all.vcf"},
                                work.path());
    ASSERT_EQ(cards.exitCode, 0) << cards.err;
    // Without --fit a single value the importer could not take would refuse the file, so success
    // with an empty stderr already shows that the cards fit.
    const Ran ran = import("all.vcf");
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    // The two registers are compared as CSV, so the check does not rest on the vCard writer it is
    // testing.
    EXPECT_EQ(exported(data.path()), exported(source.path()));
    std::filesystem::remove_all(data.path());
    std::filesystem::create_directory(data.path());
  }
}

TEST_F(VcardImportTest, WithoutFitWhatNoFieldTakesIsCountedAndTheRestTaken) {
  // The first card has no N, so FN "Lee Park" is split into first and last name, and its item1.
  // prefix is passed over. The BDAY is folded after "1988-03-0"; joined with " 1" less its space
  // it gives 1988-03-01. The phone loses its +1.
  writeText(work.path() / "other.vcf",
            "BEGIN:VCARD\nVERSION:3.0\nitem1.FN:Lee Park\nTEL;TYPE=CELL:+1 (555) 010-9999\n"
            "ADR;TYPE=home:;;2 Oak Rd;Dayton;OH;45402;USA\nBDAY:1988-03-0\n 1\nEMAIL:lee@example.org\n"
            "X-SPOUSE:Sam\nEND:VCARD\n"
            "BEGIN:VCARD\nVERSION:4.0\nN:Ng;Al;;;\nNOTE:first\\nsecond\\, with a comma\nEMAIL:al@example.org\n"
            "BDAY:--0412\nEND:VCARD\n");
  const Ran ran = import("other.vcf");
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  // EMAIL is counted once for each card. The one BDAY is --0412, which has no year and so cannot
  // be a birth date. The country USA is dropped without being counted.
  EXPECT_EQ(ran.out, "added 2 records to addresses (ADDRESS.DAT); ignored BDAY 1, EMAIL 2\n");
  EXPECT_EQ(exported(data.path()), kHeader +
                                       "Ng,Al,,,,,,,,\"first\nsecond, with a comma\"\r\n"
                                       "Park,Lee,Sam,2 Oak Rd,Dayton,OH,45402,(555)010-9999,1988-03-01,\r\n");
}

TEST_F(VcardImportTest, WhatItCannotTakeIsRefusedWithItsLine) {
  struct Case {
    std::string input, fault;
  };
  // Each input has exactly one fault. A value that its field refuses, such as the BDAY or TEL, is
  // reported at the card's BEGIN line, here 1, but a line that cannot be read at its own number.
  // The empty file has no line to name, so its text starts with a space.
  const Case cases[] = {
      {"BEGIN:VCARD\nVERSION:5.0\nN:A;B\nEND:VCARD\n", "2: VERSION '5.0': only 2.1, 3.0 and 4.0 are read"},
      {"BEGIN:VCARD\nN:A;B\n", "1: a card that is never ended (no END:VCARD)"},
      {"BEGIN:VCARD\nEMAIL:x@y\nEND:VCARD\n", "1: a card with neither N nor FN"},
      {"BEGIN:VCARD\nN:A;B\nBDAY:1970-02-30\nEND:VCARD\n",
       "1: BDAY '1970-02-30': BIRTH_DATE not a real date from 1801-01-01 to 2099-12-31"},
      {"BEGIN:VCARD\nN:A;B\nTEL:555-0100 ext 7\nEND:VCARD\n",
       "1: TEL '555-0100 ext 7': PHONE not in the form (999)999-9999: 10 digits, which spaces, hyphens, dots or "
       "parentheses may separate"},
      {"BEGIN:VCARD\nN:A;B\nNOTE;CHARSET=KOI8-R:x\nEND:VCARD\n",
       "3: NOTE: CHARSET KOI8-R is not read (UTF-8, ISO-8859-1 and Windows-1252 are)"},
      {"BEGIN:VCARD\nN:A;B\nbroken line\nEND:VCARD\n", "3: a line with no ':' 'broken line'"},
      {"N:A;B\n", "1: N outside a card"},
      {"", " empty: no card"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Writing replaces the previous input. The data directory needs no clearing between cases, as
    // each one must leave it empty.
    writeText(work.path() / "in.vcf", c.input);
    const Ran ran = import("in.vcf");
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, "domira: in.vcf:" + c.fault + "\ndomira: in.vcf: nothing imported (1 fault)\n" + hintFor("in.vcf"));
    EXPECT_EQ(entriesOf(data.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace domira::testing
