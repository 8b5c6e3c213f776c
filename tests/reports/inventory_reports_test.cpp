/*
 * Runs the home inventory, valuables and papers lists against a scripted printer, console and
 * clock, and compares the bytes the printer received with streams built by hand. A test fills a
 * record file through its shared record buffer, sets up keys, clock or faults, and then prints.
 * The expected stream is put together from header, detail, total and footer pieces, so a change of
 * spacing in a print program must be made here too. Some tests also check what a run leaves
 * behind: the current record, the closed printer and the keys consumed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/layouts.h"
#include "reports/printed_reports.h"
#include "reports/report_program.h"
#include "reports/expected_print.h"

namespace domira::testing {
namespace {

const std::string kCR = "\r";

// The home inventory's page header for 5 January 1990, written out as the blank counts
// of its printed form.
std::string itemHeader(std::string_view date = "JAN  5,1990") {
  return "\n\n\r\x1b\x0f" + blanks(52) + "HOME INVENTORY AS OF " + std::string(date) + "\n\n\n\r" + blanks(13) +
         "ROOM" + blanks(13) + "ITEM DESCRIPTION" + blanks(22) + "MODEL NO" + blanks(5) + "SER NO" + blanks(27) +
         "DOP" + blanks(4) + "VALUE" + "\n\r" + blanks(13) + std::string(114, '=') + "\r\n\r";
}

std::string itemLine(std::string_view room, std::string_view item, std::string_view model, std::string_view serial,
                     std::string_view dop, std::string_view value) {
  // Callers pass the value already padded to seven characters, which fills columns 121 to 127. A
  // shorter value would be filled up with blanks at the right, a longer one cut.
  std::string line = columns({{14, room}, {31, item}, {68, model}, {82, serial}, {114, dop}, {121, value}});
  line.resize(127, ' ');
  return line + "\r\n\r";
}

std::string totalLine(std::string_view label, std::string_view total) {
  // Nine characters from column 119 also end at 127, so totals line up with the values above them.
  // The leading line feed leaves a blank line, which makes a total cost two body lines.
  return "\n\r" + columns({{89, label}, {119, total}}) + "\r\n\r";
}

void addItem(ProgramContext& ctx, std::string_view room, std::string_view item, int64_t value, int64_t dop = 0,
             std::string_view model = "", std::string_view serial = "") {
  RecordBuffer& r = ctx.record(FileId::Items);
  // The buffer is shared by all records of the file, so it is cleared first to keep the previous
  // item's fields out of this one.
  r.clearBlank();
  r.setText(ITM::ROOM, room);
  r.setText(ITM::ITEM, item);
  r.setText(ITM::MODEL_NO, model);
  r.setText(ITM::SER_NO, serial);
  r.setNumber(ITM::VALUE, value);
  // The date is month times 100 plus year: 588 prints as 05/88, 5 as 00/05 and the default 0 as
  // 00/00.
  r.setNumber(ITM::DOP, dop);
  ctx.file(FileId::Items).add();
}

TEST(HomeInventoryReport, PrintsRecordsInKeyOrderWithColumnsAndTotal) {
  ReportProgram p;
  addItem(p.ctx, "LIVING ROOM", "SOFA", 1234, 588, "M-100", "SN-42");
  addItem(p.ctx, "KITCHEN", "REFRIGERATOR", 0, 5);
  addItem(p.ctx, "BEDROOM", "CLOCK", 123456, 1288);

  PRNT_INV(p.ctx);

  // The items were added out of order and come out sorted by room. The total is 1,234 + 0 +
  // 123,456 = 124,690, and the fill is 50 body lines less 3 details and 2 for the total, so 45.
  const std::string expected = kCR + itemHeader() +
                               itemLine("BEDROOM", "CLOCK", "", "", "12/88", "123,456") +
                               itemLine("KITCHEN", "REFRIGERATOR", "", "", "00/05", "      0") +
                               itemLine("LIVING ROOM", "SOFA", "M-100", "SN-42", "05/88", "  1,234") +
                               totalLine("Total Home Inventory", "  124,690") + listFooter(1, 45);
  EXPECT_EQ(p.printer.bytes, expected);
  EXPECT_EQ(p.ctx.PAGE_NO, 1);
  EXPECT_EQ(p.ctx.LINE_NO, 8 + 3 + 2 + 45 + 2);
  // The leading CR is sent with the printer taken and given back on its own.
  EXPECT_EQ(p.printer.opens, 2);
  EXPECT_EQ(p.printer.closes, 2);
}

TEST(HomeInventoryReport, EmptyFilePrintsHeaderZeroTotalAndFooter) {
  ReportProgram p;
  PRNT_INV(p.ctx);
  EXPECT_EQ(p.printer.bytes,
            kCR + itemHeader() + totalLine("Total Home Inventory", "        0") + listFooter(1, 48));
}

TEST(HomeInventoryReport, ValuesTooWideForTheirPictureShowAsterisksButTheTotalKeepsTheTrueSum) {
  struct Case {
    std::vector<int64_t> values;
    std::string total;
  };
  // A total has room for nine characters, so 9,999,999 is the largest that shows and 10,000,000
  // turns to asterisks. The third case adds up to 11,000,005: a sum cut to seven digits on the way
  // would wrongly print as 1,000,005.
  const Case cases[] = {
      {{1234567}, "1,234,567"},
      {{9999999, 1}, "*********"},
      // The sum passes the picture and then a small value follows: still the true sum.
      {{9000000, 2000000, 5}, "*********"},
      {{4000000, 5000000, 999999}, "9,999,999"},
  };
  for (const Case& c : cases) {
    ReportProgram p;
    for (size_t i = 0; i < c.values.size(); ++i) addItem(p.ctx, "HALL", "ITEM " + std::to_string(i), c.values[i]);
    PRNT_INV(p.ctx);
    EXPECT_NE(p.printer.bytes.find(totalLine("Total Home Inventory", c.total)), std::string::npos) << c.total;
    // A single value has room for seven characters, up to 999,999. The blank before the seven
    // asterisks keeps the nine of an overflowing total from matching.
    if (c.values[0] > 999999) {
      EXPECT_NE(p.printer.bytes.find(" *******\r\n\r"), std::string::npos);
    }
  }
}

// Items 1..n in key order, each of value 1.
std::string itemsLines(int from, int to) {
  // Three-digit numbers with leading zeros make text order agree with number order, so the lines
  // match the sorted file.
  std::string s;
  for (int i = from; i <= to; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ITEM %03d", i);
    s += itemLine("HALL", name, "", "", "00/00", "      1");
  }
  return s;
}

TEST(HomeInventoryReport, PageBreaksAroundFiftyBodyLines) {
  auto totalOf = [](int n) {
    // The sum equals the record count because each item is worth 1; below 1,000 it needs no comma,
    // only padding to nine.
    std::string t = std::to_string(n);
    return totalLine("Total Home Inventory", std::string(9 - t.size(), ' ') + t);
  };
  struct Case {
    int records;
    std::function<std::string()> pages;
  };
  // The total needs two body lines. After 48 details it just fits (48 + 2 = 50); after 49 it moves
  // to a page of its own, leaving one line to fill; after 50 the page is full already. Record 51
  // starts page 2, where 50 - 1 - 2 leaves 47 to fill.
  const Case cases[] = {
      {48, [&] { return itemHeader() + itemsLines(1, 48) + totalOf(48) + listFooter(1, 0); }},
      {49,
       [&] {
         return itemHeader() + itemsLines(1, 49) + listFooter(1, 1) + itemHeader() + totalOf(49) + listFooter(2, 48);
       }},
      {50,
       [&] {
         return itemHeader() + itemsLines(1, 50) + listFooter(1, 0) + itemHeader() + totalOf(50) + listFooter(2, 48);
       }},
      {51,
       [&] {
         return itemHeader() + itemsLines(1, 50) + listFooter(1, 0) + itemHeader() + itemsLines(51, 51) +
                totalOf(51) + listFooter(2, 47);
       }},
  };
  for (const Case& c : cases) {
    ReportProgram p;
    for (int i = 1; i <= c.records; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "ITEM %03d", i);
      addItem(p.ctx, "HALL", name, 1);
    }
    PRNT_INV(p.ctx);
    EXPECT_EQ(p.printer.bytes, kCR + c.pages()) << c.records << " records";
  }
}

TEST(HomeInventoryReport, EachPageHeaderCarriesTheDateOfTheMomentItStarts) {
  ReportProgram p;
  p.clock.set({{1989, 10, 31}, 8639000});
  for (int i = 1; i <= 51; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ITEM %03d", i);
    addItem(p.ctx, "HALL", name, 1);
  }
  // Midnight passes once the header and 50 lines of page 1 are out.
  p.printer.afterWrite = [&](const std::string& bytes) {
    // One "\r\n\r" ends the header and one ends each detail, so 51 of them mean the 50th line is
    // out and page 2's header has not yet begun.
    if (countOf(bytes, "\r\n\r") == 1 + 50) p.clock.set({{1989, 11, 1}, 100});
  };
  PRNT_INV(p.ctx);
  EXPECT_EQ(countOf(p.printer.bytes, "HOME INVENTORY AS OF OCT 31,1989"), 1);
  EXPECT_EQ(countOf(p.printer.bytes, "HOME INVENTORY AS OF NOV  1,1989"), 1);
}

TEST(HomeInventoryReport, CtrlEscOnPageThreeEndsWithPageThreesFooter) {
  ReportProgram p;
  for (int i = 1; i <= 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ITEM %03d", i);
    addItem(p.ctx, "HALL", name, 1);
  }
  // Makes record 7 current, so the checks at the end can tell that the run put it back.
  p.ctx.file(FileId::Items).getByNumber(7);
  // A key dropped on page 1, then Ctrl-Esc once page 3 has begun.
  p.console.type(charKey('x'));
  // The header count stays at 3 for the later writes of page 3, so the flag keeps the key from
  // being typed again.
  p.printer.afterWrite = [&, typed = false](const std::string& bytes) mutable {
    if (!typed && countOf(bytes, "HOME INVENTORY AS OF") == 3) {
      p.console.type(Key::CtrlEsc);
      typed = true;
    }
  };

  PRNT_INV(p.ctx);

  // One detail still prints on page 3 before the key takes effect. The stopped list has no total,
  // so the footer fills 50 - 1 = 49 lines.
  EXPECT_EQ(p.printer.bytes, kCR + itemHeader() + itemsLines(1, 50) + listFooter(1, 0) + itemHeader() +
                                 itemsLines(51, 100) + listFooter(2, 0) + itemHeader() + itemsLines(101, 101) +
                                 listFooter(3, 49));
  EXPECT_EQ(p.console.keysLeft(), 0u);
  EXPECT_FALSE(p.printer.isOpen());
  EXPECT_EQ(p.ctx.file(FileId::Items).pointer(), 7u);
  EXPECT_EQ(p.ctx.record(FileId::Items).text(ITM::ITEM).substr(0, 8), "ITEM 007");
}

TEST(HomeInventoryReport, KeysOtherThanCtrlEscAreReadAndDropped) {
  ReportProgram p;
  addItem(p.ctx, "HALL", "LAMP", 10);
  addItem(p.ctx, "HALL", "RUG", 20);
  p.console.type({charKey('a'), Key::Esc, Key::F10});
  PRNT_INV(p.ctx);
  // Three keys are used up although there are only two records, and the list still ends normally
  // with its total.
  EXPECT_EQ(p.console.keysLeft(), 0u);
  EXPECT_EQ(countOf(p.printer.bytes, "Total Home Inventory"), 1);
  EXPECT_EQ(countOf(p.printer.bytes, "\f"), 1);
}

TEST(HomeInventoryReport, CtrlBreakWhilePrintingShowsTheStopPromptAndEnterGoesOn) {
  ReportProgram p;
  addItem(p.ctx, "HALL", "LAMP", 10);
  addItem(p.ctx, "HALL", "RUG", 20);
  // Enter is held until the program waits for a key, so it answers the stop prompt and is not
  // dropped during printing.
  p.typeWhenWaiting({Key::Enter});
  p.console.type(Key::CtrlBreak);
  PRNT_INV(p.ctx);
  ASSERT_EQ(p.waitScreens.size(), 2u);  // the writer's read of Ctrl-Break, then the prompt's
  EXPECT_NE(p.waitScreens[1].find("Ctrl-Break"), std::string::npos);
  EXPECT_EQ(countOf(p.printer.bytes, "HALL"), 2);
  EXPECT_EQ(countOf(p.printer.bytes, "Total Home Inventory"), 1);
}

TEST(InventoryReports, ValuablesAndPapersPrintTheirOwnColumns) {
  ReportProgram p;
  RecordBuffer& v = p.ctx.record(FileId::Valuable);
  v.clearBlank();
  v.setText(VAL::VALUABLE, "DIAMOND RING");
  v.setText(VAL::LOCATION, "SAFE");
  v.setText(VAL::SERIAL_NO, "GIA-7");
  v.setText(VAL::INSURED, "YES");
  v.setNumber(VAL::DOP, 1289);
  v.setNumber(VAL::VALUE, 5000);
  p.ctx.file(FileId::Valuable).add();
  RecordBuffer& pa = p.ctx.record(FileId::Papers);
  pa.clearBlank();
  pa.setText(PAP::TITLE, "LAST WILL");
  pa.setText(PAP::LOCATION, "BANK BOX");
  pa.setText(PAP::TYPE_PAPER, "WILL");
  pa.setText(PAP::PAPER_ID, "W-1");
  pa.setNumber(PAP::DATE_ACQUIRE, 790);
  pa.setNumber(PAP::VALUE, 0);
  p.ctx.file(FileId::Papers).add();

  auto header = [](std::string_view title, int titleColumn,
                   std::initializer_list<std::pair<int, std::string_view>> headings) {
    return "\n\n\r\x1b\x0f" + columns({{titleColumn, title}}) + " JAN  5,1990\n\n\n\r" + columns(headings) + "\n\r" +
           blanks(13) + std::string(114, '=') + "\r\n\r";
  };
  auto line = [](std::initializer_list<std::pair<int, std::string_view>> texts) {
    std::string l = columns(texts);
    // Pads to column 127 as itemLine does, for lists with other columns.
    l.resize(127, ' ');
    return l + "\r\n\r";
  };

  PRNT_VAL(p.ctx);
  EXPECT_EQ(p.printer.bytes,
            kCR +
                header("VALUABLES INVENTORY AS OF", 49,
                       {{14, "VALUABLE DESCRIPTION"}, {51, "LOCATION"}, {73, "SERIAL NUMBER"}, {104, "INSURED"},
                        {115, "DOP"}, {123, "VALUE"}}) +
                line({{14, "DIAMOND RING"}, {51, "SAFE"}, {73, "GIA-7"}, {106, "YES"}, {114, "12/89"},
                      {121, "  5,000"}}) +
                totalLine("Total Valuables Inventory", "    5,000") + listFooter(1, 47));

  // The printer gathers bytes across runs, so the first list is removed before the second is
  // compared. The papers list starts again with its own CR and page 1.
  p.printer.bytes.clear();
  PRNT_PAPERS(p.ctx);
  EXPECT_EQ(p.printer.bytes,
            kCR +
                header("IMPORTANT PAPERS INVENTORY AS OF", 46,
                       {{14, "PAPER DESCRIPTION"}, {53, "LOCATION"}, {77, "IDENT. NUMBER"}, {113, "D/A"},
                        {123, "VALUE"}}) +
                line({{14, "LAST WILL"}, {53, "BANK BOX"}, {77, "W-1"}, {112, "07/90"}, {121, "      0"}}) +
                totalLine("Total Papers Inventory", "        0") + listFooter(1, 47));
}

TEST(InventoryReports, TheCurrentRecordIsReadAgainAfterPrinting) {
  ReportProgram p;
  addItem(p.ctx, "HALL", "LAMP", 10);
  addItem(p.ctx, "HALL", "RUG", 20);
  RecordFile& items = p.ctx.file(FileId::Items);
  // Printing reads on through RUG, so finding LAMP in the buffer afterwards shows that the record
  // was read again, not merely that the pointer was set.
  items.getByNumber(1);
  PRNT_INV(p.ctx);
  EXPECT_EQ(items.pointer(), 1u);
  EXPECT_EQ(p.ctx.record(FileId::Items).text(ITM::ITEM).substr(0, 4), "LAMP");
}

TEST(InventoryReports, FailAtAPrinterFaultReadsTheRememberedRecordAgain) {
  ReportProgram p;
  RecordBuffer& r = p.ctx.record(FileId::Items);
  for (const char* item : {"LAMP", "RUG", "VASE"}) {
    r.clearBlank();
    r.setText(ITM::ROOM, "HALL");
    r.setText(ITM::ITEM, item);
    p.ctx.file(FileId::Items).add();
  }
  p.ctx.file(FileId::Items).getByNumber(2);
  // The CR, the header and the first detail are one write each, which makes the second detail the
  // fourth.
  p.printer.failCall(ScriptedPrinter::Call::Write, 4);  // the second detail
  p.answerEveryPromptWith(charKey('f'));
  PRNT_INV(p.ctx);
  EXPECT_EQ(countOf(p.printer.bytes, "HALL"), 1);
  EXPECT_EQ(p.ctx.file(FileId::Items).pointer(), 2u);
  // The buffer held VASE after the last add and other records during the run; RUG shows that
  // record 2 was read back even though the report was cut short.
  EXPECT_EQ(r.text(ITM::ITEM).substr(0, 3), "RUG");
}

}  // namespace
}  // namespace domira::testing
