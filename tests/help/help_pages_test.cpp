// The help pages: what each page shows while it waits at its prompt, and the keys that
// leave it or keep it open.
#include "help/help_pages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "context/program_context.h"
#include "pc/clock.h"
#include "pc/headless_console.h"
#include "pc/printer.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using Page = void (*)(ProgramContext&);

// The name is there only for failure messages, since a function pointer would not tell which page
// went wrong.
struct NamedPage {
  const char* name;
  Page page;
};
const NamedPage kPages[] = {
    {"GET_HELP", GET_HELP}, {"GET_HELP1", GET_HELP1}, {"GET_HELP2", GET_HELP2}, {"GET_HELP3", GET_HELP3}};

// One letter per cell attribute, so that a colour row reads like the screen row:
// w white on cyan, y yellow on cyan, . black on light grey, r red on light grey,
// b yellow on blue.
std::string colourRow(const CellScreen& screen, int row) {
  // An attribute outside this table becomes '?'. No expected row holds that character, so a stray
  // colour fails the comparison instead of passing for a known one.
  const std::map<uint8_t, char> letters{{attr(colour::White, colour::Cyan), 'w'},
                                        {attr(colour::Yellow, colour::Cyan), 'y'},
                                        {attr(colour::Black, colour::LightGrey), '.'},
                                        {attr(colour::Red, colour::LightGrey), 'r'},
                                        {attr(colour::Yellow, colour::Blue), 'b'}};
  std::string out;
  for (int col = 1; col <= kScreenCols; ++col) {
    const auto it = letters.find(screen.at(row, col).attr);
    out += it == letters.end() ? '?' : it->second;
  }
  return out;
}

// The screen as the user sees it when the page first waits for a key.
CellScreen pageWhileWaiting(Page page) {
  testing::TestProgram t;
  CellScreen seen;
  bool waited = false;
  t.console.beforeKey = [&] {
    // Only the first wait counts; a later one must not replace the picture already taken.
    if (!waited) seen = t.ctx.screen;
    waited = true;
  };
  // With nothing typed the page cannot leave its prompt, so a run that reports a return means the
  // page did not wait.
  EXPECT_FALSE(t.run(page));
  // Without a wait, seen would still be a fresh screen and the callers would compare against
  // nothing the page has drawn.
  EXPECT_TRUE(waited);
  return seen;
}

// Screen rows count from 1 and this vector from 0, so row 24 with the prompt is element 23. The
// other pages are checked against these rows too, so a change here changes what is expected of
// them as well.
const std::vector<std::string> kHomeInventoryText{
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║                 Instructions For Using The DOMIRA Program                    ║",
    "╟──────────────────────────────────────────────────────────────────────────────╢",
    "║   ┌──────────────────────────  GENERAL HELP  ────────────────────────────┐   ║",
    "║   │                                                                      │   ║",
    "║   │                   USE ↑↓ TO MOVE ONE ITEM AT A TIME                  │   ║",
    "║   │                                                                      │   ║",
    "║   │         USE PAGE-UP OR PAGE-DOWN TO SCROLL EACH VIEWABLE PAGE        │   ║",
    "║   │                                                                      │   ║",
    "║   │   USE CTRL-PGUP FOR BEGINNING OF FILE AND CTRL-PGDN FOR END OF FILE  │   ║",
    "║   │                                                                      │   ║",
    "║   │ USE INSERT TO ADD ITEMS, DEL TO DELETE ITEMS AND ENTER TO VIEW ITEMS │   ║",
    "║   │                                                                      │   ║",
    "║   └──────────────────────────────────────────────────────────────────────┘   ║",
    "║   ┌────────────────────────  HOME INVENTORY INFO  ───────────────────────┐   ║",
    "║   │                                                                      │   ║",
    "║   │    THE HOME INVENTORY SECTION OF DOMIRA IS TO BE USED TO KEEP        │   ║",
    "║   │                                                                      │   ║",
    "║   │   RECORDS ON HOUSEHOLD ITEMS SUCH AS FURNITURE, APPLIANCES, TOOLS    │   ║",
    "║   │                                                                      │   ║",
    "║   │ AND OTHER ITEMS THAT WILL GENERALLY DEPRECIATE OVER A PERIOD OF TIME │   ║",
    "║   └──────────────────────────────────────────────────────────────────────┘   ║",
    "║                                                                              ║",
    "║                          Press Enter To Exit Help                            ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

// One letter for each of the 80 columns, in the same row order as the text above. On row 24 the
// blue prompt fills columns 28 to 51, and three yellow on cyan cells follow it.
const std::vector<std::string> kHomeInventoryColours{
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",  // 1
    "wwwwwwwwwwwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwwwwwwww",  // 2
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",  // 3
    "www.rrrrrrrrrrrrrrrrrrrrrrrrrrr................rrrrrrrrrrrrrrrrrrrrrrrrrrrrr.www",  // 4
    "www.r......................................................................r.www",  // 5
    "www.r.......................rr.............................................r.www",  // 6
    "www.r......................................................................r.www",  // 7
    "www.r.............rrrrrrr....rrrrrrrrr.....................................r.www",  // 8
    "www.r......................................................................r.www",  // 9
    "www.r.......rrrrrrrrr...........................rrrrrrrrr..................r.www",  // 10
    "www.r......................................................................r.www",  // 11
    "www.r.....rrrrrr...............rrr.....................rrrrr...............r.www",  // 12
    "www.r......................................................................r.www",  // 13
    "www.rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.www",  // 14
    "www.rrrrrrrrrrrrrrrrrrrrrrrrr.......................rrrrrrrrrrrrrrrrrrrrrrrr.www",  // 15
    "www.r......................................................................r.www",  // 16
    "www.r......................................................................r.www",  // 17
    "www.r......................................................................r.www",  // 18
    "www.r......................................................................r.www",  // 19
    "www.r......................................................................r.www",  // 20
    "www.r......................................................................r.www",  // 21
    "www.rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.www",  // 22
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",  // 23
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwbbbbbbbbbbbbbbbbbbbbbbbbyyywwwwwwwwwwwwwwwwwwwwwwwwww",  // 24
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",  // 25
};

TEST(HelpPages, HomeInventoryPageShowsEveryBoxTextAndColour) {
  const CellScreen screen = pageWhileWaiting(GET_HELP);
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(screen.rowText(row), kHomeInventoryText[row - 1]) << "row " << row;
    EXPECT_EQ(colourRow(screen, row), kHomeInventoryColours[row - 1]) << "row " << row;
  }
  // The arrows are the code page's own arrow characters.
  EXPECT_EQ(screen.rowBytes(6).substr(28, 2), "\x18\x19");
  // The prompt takes a key and no text, so no cursor is shown while it waits.
  EXPECT_FALSE(screen.cursor.visible);
}

// What sets the other pages apart from the home inventory page; every row not listed
// here is the same as on that page.
struct PageRows {
  // Both maps are keyed by screen row, from 1. Text and colours are looked up separately, so a row
  // may differ in its words and keep the home page's colours, as rows 17, 19 and 21 do.
  Page page;
  std::map<int, std::string> text;
  std::map<int, std::string> colours;
};

TEST(HelpPages, EachPageHasItsOwnTitleInformationAndGeneralLines) {
  // Element 4 is screen row 5, an empty line inside the general help box.
  const std::string blankGeneralRow = kHomeInventoryText[4];
  const std::string blankGeneralColours = kHomeInventoryColours[4];
  // The title stands one column further right than on the home inventory page. Row 2 is in none of
  // the colour maps, so its yellow band must stay where it is on that page.
  const std::string moved = "║                  Instructions For Using The DOMIRA Program                   ║";
  // On GET_HELP3 the four general lines move up one row, from 6, 8, 10 and 12 to 5, 7, 9 and 11,
  // which frees row 13 for the mailing label line. Because elements count from 0, the entry for
  // row 5 with element 5 means the home page's row 6. Each moved line takes its colour row along,
  // so the two maps must be changed together.
  const std::vector<PageRows> pages{
      {GET_HELP1,
       {{2, moved},
        {15, "║   ┌──────────────────────────  VALUABLES INFO  ──────────────────────────┐   ║"},
        {17, "║   │   THE VALUABLES SECTION OF DOMIRA IS TO BE USED TO KEEP RECORDS      │   ║"},
        {19, "║   │  OF YOUR VALUABLES SUCH AS JEWELRY, WATCHES, COLLECTIONS AND OTHER   │   ║"},
        {21, "║   │ITEMS THAT WILL RETAIN THEIR VALUE OR APPRECIATE OVER A PERIOD OF TIME│   ║"}},
       {{15, "www.rrrrrrrrrrrrrrrrrrrrrrrrrrr..................rrrrrrrrrrrrrrrrrrrrrrrrrrr.www"}}},
      {GET_HELP2,
       {{2, moved},
        {15, "║   ┌───────────────────────  IMPORTANT PAPERS INFO  ──────────────────────┐   ║"},
        {17, "║   │   THE IMPORTANT PAPERS SECTION OF DOMIRA IS TO BE USED TO KEEP       │   ║"},
        {19, "║   │ RECORDS ON DOCUMENTS SUCH AS STOCKS, BONDS, CD'S, INSURANCE PAPERS,  │   ║"},
        {21, "║   │     WILLS AND OTHER ITEMS THAT HAVE VALUE NOW OR IN THE FUTURE.      │   ║"}},
       {{15, "www.rrrrrrrrrrrrrrrrrrrrrrrr.........................rrrrrrrrrrrrrrrrrrrrrrr.www"}}},
      {GET_HELP3,
       {{2, moved},
        {5, kHomeInventoryText[5]},
        {6, blankGeneralRow},
        {7, kHomeInventoryText[7]},
        {8, blankGeneralRow},
        {9, kHomeInventoryText[9]},
        {10, blankGeneralRow},
        {11, kHomeInventoryText[11]},
        {12, blankGeneralRow},
        {13, "║   │ TO PRINT A MAILING LABEL USE ↑↓ TO CHOOSE THE NAME AND F10 TO PRINT  │   ║"},
        {15, "║   ┌───────────────────────  ADDRESS DATABASE INFO  ──────────────────────┐   ║"},
        {17, "║   │      THE ADDRESS DATABASE WITHIN DOMIRA IS TO BE USED TO KEEP        │   ║"},
        {19, "║   │     CURRENT ADDRESS AND GENERAL INFORMATION ON FRIENDS, BUSINESS     │   ║"},
        {21, "║   │                  ACQUAINTANCES AND FAMILY MEMBERS                    │   ║"}},
       {{5, kHomeInventoryColours[5]},
        {6, blankGeneralColours},
        {7, kHomeInventoryColours[7]},
        {8, blankGeneralColours},
        {9, kHomeInventoryColours[9]},
        {10, blankGeneralColours},
        {11, kHomeInventoryColours[11]},
        {12, blankGeneralColours},
        {13, "www.r....rrrrrrrrrrrrrrrrrrrrr.....rr...............rrrr.....rrr...........r.www"},
        {15, "www.rrrrrrrrrrrrrrrrrrrrrrrr.........................rrrrrrrrrrrrrrrrrrrrrrr.www"}}},
  };
  for (const PageRows& p : pages) {
    const CellScreen screen = pageWhileWaiting(p.page);
    for (int row = 1; row <= kScreenRows; ++row) {
      const auto text = p.text.find(row);
      const auto colours = p.colours.find(row);
      // A row missing from the map falls back to the home inventory page, so an unintended
      // difference on any unlisted row is caught too.
      EXPECT_EQ(screen.rowText(row), text == p.text.end() ? kHomeInventoryText[row - 1] : text->second)
          << "row " << row;
      EXPECT_EQ(colourRow(screen, row),
                colours == p.colours.end() ? kHomeInventoryColours[row - 1] : colours->second)
          << "row " << row;
    }
  }
}

// A console that keeps the screen at each beep: the moment just after the page has
// taken a refused key and before it asks again.
class BeepWatchingConsole : public HeadlessConsole {
 public:
  void beep() override {
    // The base class still gets the beep, so its own count stays right.
    HeadlessConsole::beep();
    // The whole screen is copied, because the page draws its prompt again straight after the beep.
    if (watched) atBeeps.push_back(*watched);
  }
  // Null until the test sets it: the context is built on this console, so its screen does not
  // exist yet when the console is made. Beeps before that are not recorded.
  const CellScreen* watched = nullptr;
  std::vector<CellScreen> atBeeps;
};

TEST(HelpPages, PromptIsShownOnlyWhileThePageWaits) {
  // The context is put together by hand because this test needs its own console class. It is
  // declared last, after the directory, console, clock and printer it is given, so it is also
  // destroyed before them.
  testing::TempDirectory dir;
  BeepWatchingConsole console;
  FixedClock clock{ClockReading{{2026, 12, 22}, 0}};
  CapturedPrinter printer;
  ProgramContext ctx(Platform{console, clock, printer}, dir.path());
  console.watched = &ctx.screen;
  std::vector<std::string> promptRows;
  // rowBytes holds one byte for each cell, so offset 27 is column 28, where the prompt starts, and
  // 24 is the prompt's length. In rowText the frame characters take several bytes and would shift
  // the offset.
  console.beforeKey = [&] { promptRows.push_back(ctx.screen.rowBytes(24).substr(27, 24)); };
  // The letter is refused with a beep and Enter then leaves, which gives two waits with one beep
  // between them.
  console.type({charKey('x'), Key::Enter});

  GET_HELP1(ctx);

  // This has to stop the test on a wrong count, since the next lines index the vector.
  ASSERT_EQ(promptRows.size(), 2u);
  EXPECT_EQ(promptRows[0], "Press Enter To Exit Help");
  EXPECT_EQ(promptRows[1], "Press Enter To Exit Help");
  ASSERT_EQ(console.atBeeps.size(), 1u);
  const CellScreen& between = console.atBeeps[0];
  // Between the waits row 24 reads like the empty row 23, element 22: the prompt's words have been
  // taken away.
  EXPECT_EQ(between.rowText(24), kHomeInventoryText[22]);
  // The colours are compared with row 24's own, element 23. Only the text goes; the blue band of
  // the prompt stays.
  EXPECT_EQ(colourRow(between, 24), kHomeInventoryColours[23]);
}

// The keys at the prompt, on every page: what ACTION holds afterwards (it starts at 7),
// whether the page returned, and how many beeps were heard.
struct KeyCase {
  const char* what;
  std::vector<Key> keys;
  // False means that the keys ran out while the page was still waiting.
  bool returns;
  int16_t action;
  int beeps;
};

TEST(HelpPages, KeysAtThePrompt) {
  // Starting from 7 makes the two ways of leaving differ: Enter and Ctrl-Enter set ACTION to 0,
  // Esc and Ctrl-Esc leave the 7. Of the keys that keep the page open, a letter, a digit and F1
  // beep, while Up is taken silently.
  const std::vector<KeyCase> cases{
      {"Enter leaves with the request done", {Key::Enter}, true, 0, 0},
      {"Ctrl-Enter leaves as Enter does", {Key::CtrlEnter}, true, 0, 0},
      {"Esc leaves ACTION as it was", {Key::Esc}, true, 7, 0},
      {"Ctrl-Esc leaves ACTION as it was", {Key::CtrlEsc}, true, 7, 0},
      {"a letter beeps and stays", {charKey('q')}, false, 7, 1},
      {"a digit beeps and stays, Enter then leaves", {charKey('5'), Key::Enter}, true, 0, 1},
      {"Up stays without a beep", {Key::Up}, false, 7, 0},
      {"Up, then Esc leaves", {Key::Up, Key::Esc}, true, 7, 0},
      {"F1 is no key of the page", {Key::F1, Key::CtrlEnter}, true, 0, 1},
  };
  for (const NamedPage& page : kPages)
    for (const KeyCase& c : cases) {
      // Each page and case gets a new program, so that beeps, queued keys and ACTION cannot carry
      // over from one case to the next.
      testing::TestProgram t;
      t.ctx.ACTION = 7;
      for (Key k : c.keys) t.console.type(k);
      const bool returned = t.run(page.page);
      // The trace covers the checks below it and names the page and the case, which the values
      // alone would not show.
      SCOPED_TRACE(std::string(page.name) + ": " + c.what);
      EXPECT_EQ(returned, c.returns);
      EXPECT_EQ(t.ctx.ACTION, c.action);
      EXPECT_EQ(t.console.beeps, c.beeps);
      // An unread key would mean that the page left too early, for example on the digit 5 with the
      // Enter after it still queued.
      EXPECT_EQ(t.console.keysLeft(), 0u);
    }
}

}  // namespace
}  // namespace domira
