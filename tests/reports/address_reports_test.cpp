/*
 * Fills the address file, runs the address list and label procedures, and compares what reached
 * the printer with text put together here. addPerson writes the records, and addressHeader,
 * addressLine and label build the expected bytes, control characters included, so a single changed
 * carriage return makes a test fail. The list and the labels for the whole book go through the
 * file in last-name order, whatever order the records were added in. PRNT_LABEL instead prints
 * what the file's buffer holds, so its tests must load or clear that buffer first.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/codec.h"
#include "data/layouts.h"
#include "reports/expected_print.h"
#include "reports/printed_reports.h"
#include "reports/report_program.h"

namespace domira::testing {
namespace {

// The numbers default to zero, which prints as a zip and phone of zeros and a date with blank
// parts. A ten-digit phone such as 3125550123 does not fit in 32 bits, hence the wider type.
struct Person {
  std::string_view first, last, street, city, state;
  int64_t zip = 0, phone = 0;
  int32_t birth = 0;
};

void addPerson(ProgramContext& ctx, const Person& person) {
  RecordBuffer& r = ctx.record(FileId::Address);
  // The buffer belongs to the file and is used again for each record, so it is cleared before the
  // fields are set.
  r.clearBlank();
  r.setText(ADD::FIRST_NAME, person.first);
  r.setText(ADD::LAST_NAME, person.last);
  // No expected text contains this, so a report that printed the spouse would fail the exact
  // comparisons.
  r.setText(ADD::SPOUSE, "SPOUSE NEVER PRINTED");
  r.setText(ADD::STREET, person.street);
  r.setText(ADD::CITY, person.city);
  r.setText(ADD::STATE, person.state);
  r.setNumber(ADD::ZIP, person.zip);
  r.setNumber(ADD::PHONE, person.phone);
  r.setNumber(ADD::BIRTH_DATE, person.birth);
  ctx.file(FileId::Address).add();
}

std::string padded(std::string_view text, int width) {
  std::string s(text);
  // resize cuts as well as fills: a text longer than the width loses its end, as the printed
  // columns do.
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

std::string addressHeader() {
  // The gaps follow the columns of addressLine: NAME and 27 blanks make 31, the 30 of the name and
  // its one separator; STREET and 21 make 27, which is 25 and two.
  return "\n\n\r\x1b\x0f" + blanks(52) + "ADDRESS LIST AS OF JAN  5,1990\n\n\n\r" + blanks(11) + "NAME" + blanks(27) +
         "STREET" + blanks(21) + "CITY" + blanks(19) + "ST" + blanks(5) + "ZIP" + blanks(8) + "DOB" + blanks(8) +
         "PHONE #\n\r" + blanks(11) + std::string(120, '=') + "\r\n\r";
}

std::string addressLine(std::string_view name, std::string_view street, std::string_view city,
                        std::string_view state, std::string_view zip, std::string_view dob, std::string_view phone) {
  return blanks(11) + padded(name, 30) + " " + padded(street, 25) + "  " + padded(city, 22) + " " +
         padded(state, 2) + "  " + std::string(zip) + "  " + std::string(dob) + "  " + std::string(phone) + "\r\n\r";
}

std::string label(std::string_view name, std::string_view street, std::string_view city, std::string_view zip) {
  // The label holds six line feeds, the last two after the zip; the line count checked in the test
  // of two labels rests on this.
  return "\n\r " + padded(name, 30) + "\n\r " + padded(street, 25) + "\n\r " + padded(city, 30) + "\n\r" +
         blanks(21) + std::string(zip) + "\r\n\n\r";
}

// Built when first used: day numbers are worked out only once the program has started.
const Person& lee() {
  static const Person p{"ANN", "LEE", "12 ELM ST", "SPRINGFIELD", "IL", 627040000, 3125550123, dayNumber({1990, 1, 5})};
  return p;
}
const Person& longName() {
  // The zip 12345 is short of nine digits and is printed with zeros in front, as 00001-2345; the
  // seven-digit phone gets the area code 000 in the same way.
  static const Person p{"ABCDEFGHIJKLM", "NOPQRSTUVWXYZABCD", "1 LONG RD", "ABCDEFGHIJKLMNOPQRSTUV", "NY", 12345,
                        5550123, dayNumber({1947, 12, 25})};
  return p;
}
const Person kSmith{"", "SMITH", "9 OAK AVE", "DOVER", "DE", 0, 0, 0};

TEST(AddressListReport, PrintsNamesAndFormattedFieldsInLastNameOrder) {
  ReportProgram p;
  addPerson(p.ctx, kSmith);
  addPerson(p.ctx, longName());
  addPerson(p.ctx, lee());

  PRNT_ADDRESS(p.ctx);

  // Three lines leave 47 of the page's fifty for the footer to fill; the test with fifty addresses
  // leaves 0.
  EXPECT_EQ(p.printer.bytes,
            "\r" + addressHeader() +
                addressLine("ANN LEE", "12 ELM ST", "SPRINGFIELD", "IL", "62704-0000", " 1/05/90", "(312)555-0123") +
                // 13 + 1 + 17 characters: the name keeps its first 30.
                addressLine("ABCDEFGHIJKLM NOPQRSTUVWXYZABC", "1 LONG RD", "ABCDEFGHIJKLMNOPQRSTUV", "NY",
                            "00001-2345", "12/25/47", "(000)555-0123") +
                // A blank first name leaves one blank before the last name.
                addressLine(" SMITH", "9 OAK AVE", "DOVER", "DE", "00000-0000", "  /  /  ", "(000)000-0000") +
                "\r" + listFooter(1, 47));
}

TEST(AddressListReport, FiftyAddressesFillPageOneAndTheEndSectionMakesNoNewPage) {
  ReportProgram p;
  for (int i = 0; i < 50; ++i) addPerson(p.ctx, {"A", "NAME" + std::to_string(100 + i), "", "", ""});
  PRNT_ADDRESS(p.ctx);
  EXPECT_EQ(countOf(p.printer.bytes, "ADDRESS LIST AS OF"), 1);
  EXPECT_TRUE(p.printer.bytes.ends_with("\r\n\r\r" + listFooter(1, 0)));
}

TEST(MailingLabels, OneLabelPerAddressBetweenTheCarriageReturns) {
  ReportProgram p;
  addPerson(p.ctx, longName());
  addPerson(p.ctx, lee());
  PRNT_LABELS(p.ctx);
  EXPECT_EQ(p.printer.bytes, "\r\r" + label("ANN LEE", "12 ELM ST", "SPRINGFIELD, IL", "62704-0000") +
                                 // A 22-character city gives a city line of 26: nothing is cut.
                                 label("ABCDEFGHIJKLM NOPQRSTUVWXYZABC", "1 LONG RD", "ABCDEFGHIJKLMNOPQRSTUV, NY",
                                       "00001-2345") +
                                 "\r\r\r");
  EXPECT_EQ(p.ctx.PAGE_NO, 1);
  // The count starts at 1 and each label adds its six lines, so two labels end at 13.
  EXPECT_EQ(p.ctx.LINE_NO, 1 + 2 * 6);
}

TEST(MailingLabels, EmptyAddressBookGivesOnlyTheFiveCarriageReturns) {
  ReportProgram p;
  PRNT_LABELS(p.ctx);
  EXPECT_EQ(p.printer.bytes, "\r\r\r\r\r");
}

TEST(MailingLabels, CtrlEscStopsAfterTheCurrentLabelWithoutAFormFeed) {
  ReportProgram p;
  addPerson(p.ctx, lee());
  addPerson(p.ctx, kSmith);
  p.printer.afterWrite = [&, typed = false](const std::string& bytes) mutable {
    // The first two bytes are the opening carriage returns, so the key is typed while the first
    // label is being printed. The flag lives in the lambda and lets the key be typed just once.
    if (!typed && bytes.size() > 2) {
      p.console.type(Key::CtrlEsc);
      typed = true;
    }
  };
  PRNT_LABELS(p.ctx);
  EXPECT_EQ(p.printer.bytes, "\r\r" + label("ANN LEE", "12 ELM ST", "SPRINGFIELD, IL", "62704-0000") + "\r\r");
}

TEST(MailingLabels, OneLabelFromTheBufferAsItStands) {
  ReportProgram p;
  addPerson(p.ctx, lee());
  addPerson(p.ctx, kSmith);
  RecordFile& book = p.ctx.file(FileId::Address);
  book.getByNumber(2);
  const RecordBuffer before = book.buffer();
  p.console.type(Key::CtrlEsc);  // no keyboard check: the key stays for the caller

  PRNT_LABEL(p.ctx);

  EXPECT_EQ(p.printer.bytes, "\r\r" + label(" SMITH", "9 OAK AVE", "DOVER, DE", "00000-0000") + "\r\r\r");
  EXPECT_EQ(p.console.keysLeft(), 1u);
  EXPECT_EQ(book.buffer(), before);
  EXPECT_EQ(book.pointer(), 2u);
}

TEST(MailingLabels, ClearedBufferPrintsBlanksTheCommaAndAZeroZip) {
  ReportProgram p;
  p.ctx.record(FileId::Address).clearBlank();
  PRNT_LABEL(p.ctx);
  // An empty city leaves the comma, its blank and the two blanks of the state.
  EXPECT_EQ(p.printer.bytes, "\r\r" + label("", "", ",   ", "00000-0000") + "\r\r\r");
}

}  // namespace
}  // namespace domira::testing
