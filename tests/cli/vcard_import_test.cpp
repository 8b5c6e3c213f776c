// What the vCard reader makes of the cards address books and phones write: the values it
// hands the import for each field, what it hands on as extras for the notes, and what it
// refuses.
#include <gtest/gtest.h>

#include <fstream>

#include "exchange/vcard_import.h"
#include "testing/test_context.h"

namespace domira::exchange {
namespace {

// A record as one line: COLUMN=value|..., then +LABEL=value for each extra, !remark and
// #LINE:fault.
std::string described(const SourceRecord& r) {
  std::string out;
  const auto add = [&](const std::string& piece) {
    std::string p = piece;
    // The loop ends because the two characters put in, a backslash and an n, hold no line feed
    // themselves. Without it a note of two lines would break the one-line form that the expected
    // strings have.
    for (size_t at; (at = p.find('\n')) != std::string::npos;) p.replace(at, 1, "\\n");
    out += (out.empty() ? "" : "|") + p;
  };
  // Pieces are grouped by kind, not by where they stood in the card. A column may come twice, as
  // PHONE does for two numbers.
  for (const SourceValue& v : r.values) add(v.column + "=" + v.value);
  for (const auto& [label, value] : r.extras) add("+" + label + "=" + value);
  for (const std::string& remark : r.remarks) add("!" + remark);
  for (const ImportFault& f : r.faults) add("#" + std::to_string(f.line) + ":" + f.what);
  return out;
}

// records and names grow together, so the same index means the same card.
struct Read {
  std::vector<std::string> records;
  std::vector<std::string> names;
  std::vector<std::string> faults;  // of the input: "LINE:fault"
};

Read readCards(std::string_view text) {
  domira::testing::TempDirectory dir;
  const auto path = dir.path() / "cards.vcf";
  // The stream is a temporary, flushed and closed at the end of this statement, before the source
  // opens the file. Binary keeps the line ends as given, since the cases have both CRLF and bare
  // LF.
  std::ofstream(path, std::ios::binary) << text;
  VcardSource source(path);
  Read read;
  for (SourceRecord record; source.next(record);) {
    read.records.push_back(described(record));
    read.names.push_back(record.name);
  }
  // Asked for only after next has returned false, so that a fault met at the end of the input,
  // such as a card never ended, is among them.
  for (const ImportFault& f : source.takeFaults()) read.faults.push_back(std::to_string(f.line) + ":" + f.what);
  return read;
}

// One card of the given lines, in the version given, with CRLF line ends.
std::string card(std::string_view version, std::string_view lines) {
  std::string text = "BEGIN:VCARD\r\nVERSION:" + std::string(version) + "\r\n";
  for (size_t start = 0; start < lines.size();) {
    // After the last line feed find gives npos, which min turns into the length, so the last line
    // needs no line feed of its own. For "N:A;B" end is 5 and start becomes 6, which ends the
    // loop. Blanks at the start of a line are kept, as the folded lines need.
    const size_t end = std::min(lines.find('\n', start), lines.size());
    text += std::string(lines.substr(start, end - start)) + "\r\n";
    start = end + 1;
  }
  return text + "END:VCARD\r\n";
}

// A real line feed parts the lines and becomes CRLF in card; a backslash and n within them is the
// vCard escape and reaches the reader as two characters. expected has the form described gives.
struct Case {
  const char* what;
  const char* version;
  const char* lines;
  const char* expected;
};

TEST(VcardImport, EachCardAsTheFieldsTakeIt) {
  // The second street line and the extended part join the street as long as it all fits: 12 Elm
  // St, Rear, Apt 4 is 22 characters and does, while 4000 Massachusetts Avenue NW is 28 and would
  // be 40 with Building C. STATE= with nothing behind it is a value that is there but empty,
  // unlike a column left out. The link in the RELATED remark is cut to its first 40 characters
  // before the dots.
  const Case cases[] = {
      {"N over FN whatever the order", "3.0", "FN:Christopher Alexander Montgomery\nN:Montgomery;Chris;;;",
       "LAST_NAME=Montgomery|FIRST_NAME=Chris"},
      {"N's lists joined with blanks; the other parts are extras", "4.0", "N:Ray;Mary,Jo;Lee;Dr.;Jr.\nFN:Mary Jo Ray",
       "LAST_NAME=Ray|FIRST_NAME=Mary Jo|+MIDDLE NAME=Lee|+PREFIX=Dr.|+SUFFIX=Jr."},
      {"FN trimmed before its last word is taken", "3.0", "FN:Jane Doe ", "LAST_NAME=Doe|FIRST_NAME=Jane"},
      {"FN of one word; an N of blanks is no name", "3.0", "N:;;;;\nFN:Cher", "LAST_NAME=Cher"},
      {"an e-mail address for a name is no name (the import refuses the blank key)", "3.0",
       "FN:news@example.org\nN:;;;;\nEMAIL:news@example.org", "+EMAIL=news@example.org"},
      {"N of a given name only", "3.0", "N:;Cher;;;\nFN:Cher", "LAST_NAME=Cher|!the one name Cher taken as the last name"},
      {"a company's card listed by its whole name", "3.0", "N:;;;;\nFN:Acme Hardware\nORG:Acme Hardware;Sales",
       "LAST_NAME=Acme Hardware|+ORG=Acme Hardware, Sales"},
      {"the extended part and a second street line into the street", "3.0",
       "N:A;B\nADR;TYPE=HOME:;Apt 4;12 Elm St\\nRear;Akron;OH;44308;USA",
       "LAST_NAME=A|FIRST_NAME=B|STREET=12 Elm St, Rear, Apt 4|CITY=Akron|STATE=OH|ZIP=44308"},
      {"what does not fit the street is an extra", "3.0",
       "N:A;B\nADR:;Suite 1200;4000 Massachusetts Avenue NW,Building C;Washington;DC;20016-1234;",
       "LAST_NAME=A|FIRST_NAME=B|STREET=4000 Massachusetts Avenue NW|CITY=Washington|STATE=DC|ZIP=20016-1234|"
       "+STREET=Building C|+APARTMENT=Suite 1200"},
      {"a foreign address: PO box, region, postcode and country are extras", "4.0",
       "N:A;B\nADR:BP 12;;1 Rue X;Paris;Ile-de-France;75001;France",
       "LAST_NAME=A|FIRST_NAME=B|STREET=1 Rue X|CITY=Paris|+PO BOX=BP 12|+REGION=Ile-de-France|+POSTCODE=75001|+COUNTRY=France"},
      {"a PO box with no street is the street; a state written out", "3.0", "N:A;B\nADR:PO Box 7;;;Salem;Oregon;97301;",
       "LAST_NAME=A|FIRST_NAME=B|STREET=PO Box 7|CITY=Salem|STATE=OR|ZIP=97301|!STATE Oregon taken as OR"},
      {"a postcode that is no zip is an extra", "3.0", "N:A;B\nADR:;;Bahnhofstr. 1;Zurich;;8001;",
       "LAST_NAME=A|FIRST_NAME=B|STREET=Bahnhofstr. 1|CITY=Zurich|STATE=|+POSTCODE=8001"},
      {"the home address first; another one is an extra", "3.0",
       "N:A;B\nADR;TYPE=WORK:;;1 Work Rd;Troy;NY;12180;\nADR;TYPE=HOME:;;2 Home Rd;Troy;NY;12180;",
       "LAST_NAME=A|FIRST_NAME=B|STREET=2 Home Rd|CITY=Troy|STATE=NY|ZIP=12180|+ADR=1 Work Rd, Troy, NY, 12180"},
      {"the spouse as Apple writes it, its label after it", "3.0",
       "N:A;B\nitem1.X-ABRELATEDNAMES;type=pref:Kim\nitem1.X-ABLabel:_$!<Spouse>!$_\nitem2.X-ABRELATEDNAMES:Ann\n"
       "item2.X-ABLabel:_$!<Child>!$_",
       "LAST_NAME=A|FIRST_NAME=B|SPOUSE=Kim|+CHILD=Ann"},
      {"the spouse as Google writes it", "3.0", "N:A;B\nitem3.X-ABLabel:Spouse\nitem3.X-ABRELATEDNAMES:Kim",
       "LAST_NAME=A|FIRST_NAME=B|SPOUSE=Kim"},
      {"4.0's RELATED: a name, an address and a link", "4.0",
       "N:A;B\nRELATED;TYPE=spouse:mailto:kim@example.org\nRELATED;TYPE=spouse;VALUE=text:Kim\n"
       "RELATED;TYPE=spouse:urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6\nRELATED;TYPE=friend;VALUE=text:Lou",
       "LAST_NAME=A|FIRST_NAME=B|SPOUSE=Kim|+RELATED=Lou|+SPOUSE EMAIL=kim@example.org|"
       "!RELATED 'urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91...' is a link, not a name: left out"},
      {"a birthday without a year is an extra, a full one the field's", "3.0", "N:A;B\nBDAY:--05-04",
       "LAST_NAME=A|FIRST_NAME=B|+BDAY=05/04"},
      {"Apple's birthday without a year", "3.0", "N:A;B\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-05-04",
       "LAST_NAME=A|FIRST_NAME=B|+BDAY=05/04"},
      {"a birthday with a time", "4.0", "N:A;B\nBDAY:19700704T000000Z", "LAST_NAME=A|FIRST_NAME=B|BIRTH_DATE=1970-07-04"},
      {"a birthday the field will refuse goes to it as it is", "4.0", "N:A;B\nBDAY:1970-13-45",
       "LAST_NAME=A|FIRST_NAME=B|BIRTH_DATE=1970-13-45"},
      {"every TEL in order, a foreign one an extra", "4.0",
       "N:A;B\nTEL;TYPE=cell:+33 6 12 34 56 78\nTEL;VALUE=uri:tel:+1-617-555-0199\nTEL:555-0100 ext 7",
       "LAST_NAME=A|FIRST_NAME=B|PHONE=+1-617-555-0199|PHONE=555-0100 ext 7|+TEL=+33 6 12 34 56 78"},
      {"notes joined; e-mail and the rest are extras; what is no text is said", "3.0",
       "N:A;B\nNOTE:first\\, line\nEMAIL;TYPE=INTERNET:a@example.org\nNOTE:second\nNICKNAME:Bee\n"
       "CATEGORIES:myContacts,Family\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\nX-FOO:bar\nUID:1\nPRODID:x",
       "LAST_NAME=A|FIRST_NAME=B|NOTES=first, line\\nsecond|+EMAIL=a@example.org|+NICKNAME=Bee|+CATEGORIES=Family|"
       "!PHOTO, X-FOO not read"},
      {"3.0 quoted-printable decoded", "3.0", "N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:M=C3=BCller;J=C3=BCrgen;;;",
       "LAST_NAME=M\u00fcller|FIRST_NAME=J\u00fcrgen"},
      {"2.1: bare types, quoted-printable over soft line breaks, Latin-1", "2.1",
       "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen;;;\nTEL;HOME;VOICE:617-555-0100\n"
       "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Gr=C3=BC=C3=9Fe aus M=\n=C3=BCnchen=0D=0Aline two",
       "LAST_NAME=M\u00fcller|FIRST_NAME=J\u00fcrgen|PHONE=617-555-0100|NOTES=Gr\u00fc\u00dfe aus M\u00fcnchen\\nline two"},
      {"folded lines, a group on N", "4.0", "item1.N:Ng;\n A;;;\nFN:A\n  Ng", "LAST_NAME=Ng|FIRST_NAME=A"},
      {"a card it cannot take", "3.0", "EMAIL:x@example.org\nNOTE;CHARSET=SHIFT_JIS:x\nbroken line",
       "+EMAIL=x@example.org|#4:NOTE: CHARSET SHIFT_JIS is not read (UTF-8, ISO-8859-1 and Windows-1252 are)|"
       "#5:a line with no ':' 'broken line'|#1:a card with neither N nor FN"},
      {"a version not read", "5.0", "N:A;B", "LAST_NAME=A|FIRST_NAME=B|#2:VERSION '5.0': only 2.1, 3.0 and 4.0 are read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read read = readCards(card(c.version, c.lines));
    // Holds for the refused cards too: what is wrong within a card belongs to its record and shows
    // in expected as a # piece, while this list is for the input as a whole.
    EXPECT_EQ(read.faults, std::vector<std::string>{});
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0], c.expected);
  }
}

// The name is FN without its outer blanks where the card has one, even with an N beside it.
// Without FN it is put together from N, given name first: Ng;Al becomes Al Ng.
TEST(VcardImport, TheNameInTheReportIsTheCardsOwn) {
  const Read read = readCards(card("3.0", "FN: Jane Doe \nN:Doe;Jane") + card("4.0", "N:Ng;Al;;;"));
  EXPECT_EQ(read.names, (std::vector<std::string>{"Jane Doe", "Al Ng"}));
}

TEST(VcardImport, FaultsOfTheFileAsAWholeWithTheirLines) {
  struct FileCase {
    std::string text;
    std::vector<std::string> faults;
    size_t records;
  };
  // The byte order mark is a literal of its own because a hex escape takes in every hex digit that
  // follows: joined to BEGIN, \xBF would swallow the B and the E.
  const FileCase cases[] = {
      {"", {"0:empty: no card"}, 0},
      {"\r\n\r\n", {"0:empty: no card"}, 0},
      {"N:A;B\n", {"1:N outside a card"}, 0},
      {"BEGIN:VCARD\nN:A;B\n", {"1:a card that is never ended (no END:VCARD)"}, 0},
      {"BEGIN:VCARD\nN:A;B\nBEGIN:VCARD\nN:C;D\nEND:VCARD\n", {"3:BEGIN:VCARD inside the card that starts on line 1"}, 1},
      {"\xEF\xBB\xBF" "BEGIN:VCARD\r\nN:A;B\r\nEND:VCARD\r\n\r\n", {}, 1},  // a byte order mark, blank lines at the end
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Read read = readCards(c.text);
    EXPECT_EQ(read.faults, c.faults);
    EXPECT_EQ(read.records.size(), c.records);
  }
}

TEST(VcardImport, RewindReadsTheSameCardsAgainUnlessTheFileChanged) {
  domira::testing::TempDirectory dir;
  const auto path = dir.path() / "cards.vcf";
  std::ofstream(path, std::ios::binary) << card("3.0", "N:A;B") << card("3.0", "N:C;D");
  VcardSource source(path);
  std::vector<std::string> first, second;
  for (SourceRecord r; source.next(r);) first.push_back(described(r));
  ASSERT_TRUE(source.rewind());
  for (SourceRecord r; source.next(r);) second.push_back(described(r));
  EXPECT_EQ(first, second);
  // Two empty lists would be equal as well, so the count shows that cards were read.
  EXPECT_EQ(first.size(), 2u);
  // Appending leaves the cards already read as they were and only makes the file longer; even so
  // rewind must refuse.
  std::ofstream(path, std::ios::binary | std::ios::app) << card("3.0", "N:E;F");
  EXPECT_FALSE(source.rewind());
}

}  // namespace
}  // namespace domira::exchange
