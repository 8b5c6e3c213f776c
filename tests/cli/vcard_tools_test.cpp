// The vCard export through the tools people read it with: khard lists every card with
// every field, abook keeps every phone of a 3.0 export, python3-vobject reads every card.
// A missing tool fails the test (CI installs each from .ci/packages), it does not skip.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "cli/register_records.h"
#include "cli/run_domira.h"
#include "data/codec.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

// Runs a shell command; its standard output, and its exit status in `status`.
std::string shell(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return status = -1, out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

void writeText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The cards of an export, each whole.
std::vector<std::string> cardsOf(const std::string& text) {
  std::vector<std::string> cards;
  for (size_t start = 0, end; (end = text.find("END:VCARD\r\n", start)) != std::string::npos; start = end + 11)
    cards.push_back(text.substr(start, end + 11 - start));
  return cards;
}

struct Person {
  std::string last, first, spouse, street, city, state;
  int64_t zip, phone;
  CalendarDate birth;
  std::vector<std::string> notes;  // code page 437 lines
  // What the tools show of them.
  std::string zipShown, phoneShown, tel4, birthShown, noteShown;
};

// Every field filled and every escape needed; a nine-digit zip and commas; a card of a
// last name only; two people of the same name.
const std::vector<Person>& household() {
  static const std::vector<Person> people = {
      {"M\x81LLER", "J\x81RGEN", "ANNA", "12 Elm, Apt 4", "Akron", "OH", 443080000, 3305550100, {1970, 7, 4},
       {"first line", "second; with \\ and, commas", std::string(35, 'x')}, "44308", "(330)555-0100",
       "tel:+1-330-555-0100", "1970-07-04",
       "first line\nsecond; with \\ and, commas\n" + std::string(35, 'x')},
      {"Ng", "Al", "", "1 Main St", "Boston", "MA", 21340012, 6175550199, {1801, 1, 1}, {"one"}, "02134-0012",
       "(617)555-0199", "tel:+1-617-555-0199", "1801-01-01", "one"},
      {"Doe", "", "", "", "", "", 0, 0, {}, {}, "", "", "", "", ""},
      {"Smith", "Jo", "Lee", "", "Dayton", "", 0, 9375550101, {}, {}, "", "(937)555-0101", "tel:+1-937-555-0101", "", ""},
      {"Smith", "Jo", "", "", "Troy", "", 0, 9375550102, {}, {}, "", "(937)555-0102", "tel:+1-937-555-0102", "", ""},
  };
  return people;
}

std::string utf8(const std::string& cp437) {
  std::string out;
  for (const char c : cp437) out += c == '\x81' ? "\u00fc" : std::string(1, c);
  return out;
}

class VcardTools : public ::testing::Test {
 protected:
  TempDirectory data, work, home;

  void SetUp() override {
    std::vector<Fill> fills;
    for (const Person& p : household())
      fills.push_back([&p](RecordBuffer& r) {
        r.setText(ADD::LAST_NAME, p.last);
        r.setText(ADD::FIRST_NAME, p.first);
        r.setText(ADD::SPOUSE, p.spouse);
        r.setText(ADD::STREET, p.street);
        r.setText(ADD::CITY, p.city);
        r.setText(ADD::STATE, p.state);
        r.setNumber(ADD::ZIP, p.zip);
        r.setNumber(ADD::PHONE, p.phone);
        if (p.birth.year) r.setNumber(ADD::BIRTH_DATE, dayNumber(p.birth));
        std::string memo;
        for (const std::string& line : p.notes) memo += line + std::string(kMemoLineWidth - line.size(), ' ');
        r.setMemo(memo);
      });
    addRecords(data.path(), FileId::Address, fills);
  }

  std::string exportVcard(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{"-d", data.path(), "export", "vcard"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const Ran ran = runDomira(arguments, work.path());
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    return ran.out;
  }
  std::string run(const std::string& command) {
    int status = 0;
    const std::string out = shell("HOME='" + home.path().string() + "' " + command, status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
  }
};

TEST_F(VcardTools, KhardListsEveryCardWithEveryField) {
  const std::string text = exportVcard();
  const std::filesystem::path book = work.path() / "book";
  std::filesystem::create_directories(home.path() / ".config/khard");
  std::filesystem::create_directory(book);
  // khard reads a directory of one card a file; X-SPOUSE is shown as a private object.
  writeText(home.path() / ".config/khard/khard.conf",
            "[addressbooks]\n[[book]]\npath = " + book.string() +
                "\n[general]\ndefault_action = list\neditor = /bin/false\nmerge_editor = /bin/false\n"
                "[contact table]\ndisplay = last_name\nsort = last_name\nshow_uids = yes\n"
                "[vcard]\nprivate_objects = Spouse,\nskip_unparsable = no\n");
  const auto cards = cardsOf(text);
  ASSERT_EQ(cards.size(), household().size());
  for (size_t i = 0; i < cards.size(); ++i) writeText(book / ("card" + std::to_string(i) + ".vcf"), cards[i]);

  const std::string listed = run("khard list --parsable 2>&1");
  std::vector<std::string> uids;
  for (const std::string& card : cards) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(card, m, std::regex("UID:([^\r]+)"))) << card;
    uids.push_back(m[1]);
    EXPECT_NE(listed.find(uids.back() + "\t"), std::string::npos) << "khard leaves out\n" << card << "listed:\n" << listed;
  }
  // Export order is key order: Doe, M\x81ller, Ng, Smith, Smith.
  const size_t order[] = {2, 0, 1, 3, 4};
  for (size_t i = 0; i < cards.size(); ++i) {
    const Person& p = household()[order[i]];
    SCOPED_TRACE(p.last + " " + p.city);
    const std::string shown = run("khard show --format yaml 'uid:" + uids[i] + "' 2>&1");
    const auto has = [&](const std::string& line) { EXPECT_NE(shown.find("\n" + line + "\n"), std::string::npos) << line << "\n" << shown; };
    if (!p.first.empty()) has("First name: " + utf8(p.first));
    has("Last name: " + utf8(p.last));
    if (!p.spouse.empty()) has("    Spouse: " + p.spouse);
    if (!p.street.empty()) has("        Street: " + p.street);
    if (!p.city.empty()) has("        City: " + p.city);
    if (!p.state.empty()) has("        Region: " + p.state);
    // YAML quotes a code that would read as a number.
    if (!p.zipShown.empty())
      has(p.zipShown.size() == 5 ? "        Code: '" + p.zipShown + "'" : "        Code: " + p.zipShown);
    if (p.phone) has("    home, voice: " + p.tel4.substr(4));
    if (!p.birthShown.empty()) has("Birthday: '" + p.birthShown + "'");
    if (!p.noteShown.empty()) {
      EXPECT_NE(shown.find("Note:"), std::string::npos);
    }
  }
  // The note through khard's own vCard output, which gives it back escaped as it was.
  const std::string muller = run("khard show --format vcard 'uid:" + uids[1] + "' 2>&1");
  EXPECT_NE(muller.find("first line\\nsecond\\; with \\\\ and\\, commas\\n"), std::string::npos) << muller;
}

TEST_F(VcardTools, AbookKeepsEveryPhoneOfAVersion3Export) {
  writeText(work.path() / "all.vcf", exportVcard({"--vcard-version", "3.0"}));
  const std::string book =
      run("abook --convert --informat vcard --infile '" + (work.path() / "all.vcf").string() + "' --outformat abook 2>&1");
  size_t entries = 0;
  for (size_t at = 0; (at = book.find("\nname=", at)) != std::string::npos; ++at) ++entries;
  EXPECT_EQ(entries, household().size()) << book;
  for (const Person& p : household()) {
    if (p.phone == 0) continue;
    EXPECT_NE(book.find("\nphone=" + p.phoneShown + "\n"), std::string::npos) << p.phoneShown << "\n" << book;
  }
  EXPECT_NE(book.find("\nzip=02134-0012\n"), std::string::npos) << book;
}

TEST_F(VcardTools, Python3VobjectReadsEveryCardWithItsFieldsInEitherVersion) {
  for (const char* version : {"4.0", "3.0"}) {
    SCOPED_TRACE(version);
    const std::string text = exportVcard({"--vcard-version", version});
    writeText(work.path() / "all.vcf", text);
    // Debian's python3, where python3-vobject is installed, not one a version manager
    // may put first on the path.
    const std::string read =
        run("/usr/bin/python3 '" DOMIRA_VOBJECT_SCRIPT "' '" + (work.path() / "all.vcf").string() + "' 2>&1");
    const auto cards = cardsOf(text);
    std::string expected;
    const size_t order[] = {2, 0, 1, 3, 4};
    const bool v4 = std::string(version) == "4.0";
    for (size_t i = 0; i < cards.size(); ++i) {
      const Person& p = household()[order[i]];
      std::smatch uid;
      std::regex_search(cards[i], uid, std::regex("UID:([^\r]+)"));
      const std::string full = p.first.empty() ? utf8(p.last) : utf8(p.first) + " " + utf8(p.last);
      std::string birth = p.birthShown;
      if (v4 && !birth.empty()) birth = birth.substr(0, 4) + birth.substr(5, 2) + birth.substr(8, 2);
      std::string note = p.noteShown;
      for (size_t at; (at = note.find('\n')) != std::string::npos;) note.replace(at, 1, "\\n");
      expected += uid[1].str() + "|" + full + "|" + utf8(p.last) + "|" + utf8(p.first) + "|" + p.spouse + "|" + p.street +
                  "|" + p.city + "|" + p.state + "|" + p.zipShown + "|" + (v4 ? p.tel4 : p.phoneShown) + "|" + birth + "|" +
                  note + "\n";
    }
    EXPECT_EQ(read, expected);
  }
}

}  // namespace
}  // namespace domira::testing
