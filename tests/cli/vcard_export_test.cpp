// What `export vcard` writes in each version, the UID each card keeps, and the folding of
// long lines.
#include <gtest/gtest.h>

#include <regex>

#include "cli/register_records.h"
#include "data/codec.h"
#include "exchange/register_files.h"
#include "exchange/vcard.h"
#include "exchange/vcard_export.h"
#include "testing/test_context.h"

namespace domira::exchange {
namespace {

using domira::testing::addRecords;
using domira::testing::Fill;
using domira::testing::memoLines;
using domira::testing::TempDirectory;

// Runs vcardsOf in this process instead of starting the program, so the tests compare the whole
// text, CRLF line ends included.
std::string exported(const std::filesystem::path& directory, VcardVersion version) {
  CommandFile file(fileDef(FileId::Address), directory, CommandFile::Missing::Absent, stderr);
  return vcardsOf(file, version);
}

// The UID lines of an export, in order.
std::vector<std::string> uids(const std::string& text) {
  std::vector<std::string> found;
  // The capture stops at the first CR, so it takes a UID whole only while that stands on one
  // physical line. "UID:urn:uuid:" and 36 more characters make 49 octets, well under the 75 at
  // which lines fold.
  const std::regex uid("UID:([^\r]*)\r\n");
  for (auto m = std::sregex_iterator(text.begin(), text.end(), uid); m != std::sregex_iterator(); ++m)
    found.push_back((*m)[1]);
  return found;
}

Fill person(std::string last, std::string first, int64_t phone = 0) {
  // Captures by value, because the fill runs after person has returned and its parameters are
  // gone. The default phone is stored as the number 0, which the export must treat as blank.
  return [=](RecordBuffer& r) {
    r.setText(ADD::LAST_NAME, last);
    r.setText(ADD::FIRST_NAME, first);
    r.setNumber(ADD::PHONE, phone);
  };
}

TEST(VcardExport, EachVersionAsItsReadersExpectIt) {
  TempDirectory dir;
  addRecords(dir.path(), FileId::Address, {[](RecordBuffer& r) {
               r.setText(ADD::LAST_NAME, "O;NEIL");
               r.setText(ADD::FIRST_NAME, "J,R");
               r.setText(ADD::SPOUSE, "KIM");
               r.setText(ADD::STREET, "12 \\ ELM");
               r.setText(ADD::CITY, "AKRON");
               r.setText(ADD::STATE, "OH");
               // The number holds nine digits, the last four being the tail: 443080000 must come
               // out as 44308, without "-0000".
               r.setNumber(ADD::ZIP, 443080000);  // a five-digit zip
               r.setNumber(ADD::PHONE, 2175550123);
               r.setNumber(ADD::BIRTH_DATE, dayNumber({1801, 1, 1}));
               r.setMemo(memoLines({"FIRST", "SECOND"}));
             }});
  const std::string text4 = exported(dir.path(), VcardVersion::V4);
  ASSERT_EQ(uids(text4).size(), 1u);
  // The expected texts borrow the UID from the output, so its exact value is not pinned here, only
  // its form. The 3.0 export below is checked against the same UID and so must repeat it.
  const std::string uid = uids(text4)[0];
  // The third group must start with the UUID version digit 8, and the fourth with 8, 9, a or b,
  // whose top two bits are the variant 10.
  EXPECT_TRUE(std::regex_match(uid, std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << uid;
  // The comma, semicolon and backslash inside values are escaped, while the semicolons between
  // parts of N and ADR stay bare. The spouse goes out twice, as RELATED and as X-SPOUSE.
  EXPECT_EQ(text4,
            "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:" + uid +
                "\r\n"
                "FN:J\\,R O\\;NEIL\r\n"
                "N:O\\;NEIL;J\\,R;;;\r\n"
                "RELATED;TYPE=spouse;VALUE=text:KIM\r\n"
                "X-SPOUSE:KIM\r\n"
                "ADR;TYPE=home:;;12 \\\\ ELM;AKRON;OH;44308;\r\n"
                "TEL;TYPE=home,voice;VALUE=uri:tel:+1-217-555-0123\r\n"
                "BDAY:18010101\r\n"
                "NOTE:FIRST\\nSECOND\r\n"
                "END:VCARD\r\n");
  // The same record differs in 3.0 in three places: the spouse is a labelled item1 pair, the phone
  // is plain text instead of a tel: URI, and the birth date has hyphens.
  EXPECT_EQ(exported(dir.path(), VcardVersion::V3),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid +
                "\r\n"
                "FN:J\\,R O\\;NEIL\r\n"
                "N:O\\;NEIL;J\\,R;;;\r\n"
                "item1.X-ABRELATEDNAMES:KIM\r\n"
                "item1.X-ABLabel:_$!<Spouse>!$_\r\n"
                "X-SPOUSE:KIM\r\n"
                "ADR;TYPE=HOME:;;12 \\\\ ELM;AKRON;OH;44308;\r\n"
                "TEL;TYPE=HOME,VOICE:(217)555-0123\r\n"
                "BDAY:1801-01-01\r\n"
                "NOTE:FIRST\\nSECOND\r\n"
                "END:VCARD\r\n");
}

TEST(VcardExport, BlankFieldsAreLeftOutAndANineDigitZipKeepsItsTail) {
  TempDirectory dir;
  addRecords(dir.path(), FileId::Address, {person("ALONE", ""), [](RecordBuffer& r) {
                                             r.setText(ADD::LAST_NAME, "ZIPPED");
                                             // As a number the zip loses its leading zero, so the
                                             // export has to pad 21340012 to nine digits before it
                                             // splits off the tail.
                                             r.setNumber(ADD::ZIP, 21340012);  // 02134-0012
                                           }});
  for (const VcardVersion version : {VcardVersion::V3, VcardVersion::V4}) {
    const std::string text = exported(dir.path(), version);
    // Only the first card, ALONE, is searched for absent fields, since the second one rightly has
    // an ADR line.
    const std::string alone = text.substr(0, text.find("END:VCARD"));
    // "00000" and "(000)" are how a stored zero would show if it were formatted as a zip or a
    // phone.
    for (const char* absent : {"ADR", "TEL", "BDAY", "NOTE", "SPOUSE", "00000", "(000)"})
      EXPECT_EQ(alone.find(absent), std::string::npos) << absent << " in\n" << alone;
    EXPECT_NE(text.find("FN:ALONE\r\nN:ALONE;;;;\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(":;;;;;02134-0012;\r\n"), std::string::npos) << text;
  }
}

TEST(VcardExport, TheUidFollowsTheNameNotTheRecordNorItsOtherFields) {
  TempDirectory first, restored;
  addRecords(first.path(), FileId::Address,
             {person("SMITH", "JO", 2175550100), person("DOE", "JANE"), person("SMITH", "JO", 3125550100)});
  // The same people, added in another order and with another phone: as a restore into a
  // fresh directory, or a user's edit, leaves them.
  addRecords(restored.path(), FileId::Address,
             {person("DOE", "JANE", 6175550199), person("SMITH", "JO", 2175550100), person("SMITH", "JO", 3125550100)});
  // Cards come in name order, whatever order the records were added in: index 0 is DOE, 1 and 2
  // are the two Smiths. That lets the lists from both directories be compared position by
  // position.
  const auto once = uids(exported(first.path(), VcardVersion::V4));
  ASSERT_EQ(once.size(), 3u);
  EXPECT_EQ(uids(exported(first.path(), VcardVersion::V4)), once) << "the same export twice";
  EXPECT_EQ(uids(exported(first.path(), VcardVersion::V3)), once) << "the same in either version";
  EXPECT_EQ(uids(exported(restored.path(), VcardVersion::V4)), once);
  EXPECT_NE(once[1], once[2]) << "two Jo Smiths are two contacts";
  EXPECT_NE(once[0], once[1]);
}

TEST(VcardLine, NoPhysicalLineIsLongerThan75OctetsAndNoCharacterIsSplit) {
  // Values that fold once, twice and many times, in ASCII and with two-byte characters
  // placed across every boundary.
  for (const size_t length : {74u, 75u, 76u, 149u, 150u, 151u, 300u}) {
    for (const std::string unit : {"A", "\u00e9", "A\u00e9"}) {
      // Whole units are appended, so a value may pass the wanted length by an octet or two but
      // never ends inside a character.
      std::string value;
      while (value.size() < length) value += unit;
      const std::string folded = vcardLine("NOTE:" + value);
      SCOPED_TRACE(std::to_string(length) + " " + unit);
      std::string unfolded;
      size_t longest = 0;
      // Undoes the folding: each physical line ends in CRLF, and each after the first gives up its
      // leading space. For 150 times "A" the 155 octets split as 75, 74 and 6.
      for (size_t start = 0; start < folded.size();) {
        const size_t end = folded.find("\r\n", start);
        // Must stop the test here: with npos, end + 2 would wrap round to 1 and the loop would
        // start over.
        ASSERT_NE(end, std::string::npos);
        const std::string physical = folded.substr(start, end - start);
        longest = std::max(longest, physical.size());
        EXPECT_LE(physical.size(), 75u) << "'" << physical << "'";
        ASSERT_FALSE(physical.empty());
        EXPECT_NE(static_cast<unsigned char>(physical[start == 0 ? 0 : 1]) & 0xC0, 0x80u) << "a split character";
        unfolded += start == 0 ? physical : physical.substr(1);
        start = end + 2;
      }
      EXPECT_EQ(unfolded, "NOTE:" + value);
      // Full lines are asked only of plain ASCII: a line may have to end at 74 octets when a
      // two-octet character would not fit.
      if (unit == "A" && length >= 150) {
        EXPECT_EQ(longest, 75u) << "continuation lines are filled to 75 octets";
      }
    }
  }
}

// Bytes that are not UTF-8 (a run of continuation bytes longer than a line) cannot be
// folded between characters: they are folded by octets, and the folding still ends.
TEST(VcardLine, ALineWithNoCharacterStartInItIsFoldedByOctets) {
  const std::string value = "NOTE:" + std::string(200, '\xb2');
  const std::string folded = vcardLine(value);
  std::string unfolded;
  for (size_t start = 0; start < folded.size();) {
    const size_t end = folded.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 75u);
    // Later lines skip the fold's space, so the copy starts one octet further on and is one octet
    // shorter.
    unfolded += folded.substr(start == 0 ? start : start + 1, end - start - (start == 0 ? 0 : 1));
    start = end + 2;
  }
  EXPECT_EQ(unfolded, value);
}

}  // namespace
}  // namespace domira::exchange
