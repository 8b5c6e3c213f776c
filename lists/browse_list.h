// The browse-list machine: shows a data file a page at a time in the order of its key,
// moves a point bar over the page, scrolls by row, by page and to either end, keeps the
// list's total, and hands the chosen record to the file's update form. In pick mode
// (entered with ACTION 4) Enter on a row chooses that record for the calling form.
//
// The machine holds only one page of rows (the page table); every other place in the
// file is found again from a row's key value and record number.
#pragma once

#include <cstdint>

#include "lists/list_def.h"
#include "lists/page_table.h"

namespace domira {

class RecordFile;
class Screen;
struct Control;

// Runs the list of `def` as the procedure of its member (SHOW_ITEMS, FIND_ROOM, ...).
void runBrowseList(ProgramContext& ctx, const ListDef& def);

// The machine's state for one call of a list. The page operations draw on `screen`.
class BrowseList {
 public:
  BrowseList(ProgramContext& ctx, const ListDef& def, Screen& screen);

  void run();  // from the totals pass to leaving the list

  // The page operations; each ends with the page shown.
  void firstPage();
  void lastPage();
  void nextPage();
  void previousPage();
  void pageAtRecord();  // around targetPointer, else the record at the buffer's key value
  void find();          // Ctrl-F: the find window, then the page at the record found
  void refresh();       // reread the page from the record on its first row
  void scrollDown();    // Down at the last row: one more record at the bottom
  void scrollUp();      // Up at the first row: one more record at the top
  void totalsPass();

  const PageTable& page() const { return page_; }
  int barRow = 1;
  uint32_t targetPointer = 0;  // the record the next page display puts the bar on (0: none)
  int64_t total = 0;
  int countPending = 0;  // nonzero while a record's value waits to join the total

 // The point bar of a list screen: its field number, the control, and the rows of the
  // repeat group around it (one copy per row of the page).
  struct BarPlace {
    int field = 0;
    const Control* bar = nullptr;
    int pageRows = 0;
  };

 private:
  BrowseList(ProgramContext& ctx, const ListDef& def, Screen& screen, const BarPlace& bar);
  RecordFile& file();
  RecordBuffer& record();

  PageEntry loadRow();
  bool fillForward();
  bool fillBackward();
  void putKeyFields(const PageEntry& entry);
  void positionAfterLastRow();
  void positionBeforeFirstRow();
  void showPage();
  void setRowLocals(int row, const PageEntry* entry);  // null: a blank row
  void showRow(int row, const PageEntry& entry);
  void blankRow(int row);
  void showTotal();

  bool targetAtKeyValue();  // the first record at or after the buffer's key value
  // The first record whose key starts at or after `text` (in the key's first component),
  // and whether its key starts with the text.
  struct Found {
    bool any = false, starts = false;
  };
  Found targetAtText(const std::string& text);
  bool readBarRecord();
  void callForm(int16_t request);
  void actAtBar(Key key);
  void addRecord();
  void changeRecord(Key key);
  void deleteRecord();
  void offerAdd();

  ProgramContext& ctx_;
  const ListDef& def_;
  Screen& screen_;
  PageTable page_;
  int barField_ = 0;  // the point bar's field number
  int areaRow_ = 0, areaCol_ = 0, areaWidth_ = 0;  // the rows' area: the bar's first row
  int16_t savedRequest_ = 0;
  int64_t savedValue_ = 0;
  bool listNotEmpty_ = true;
  bool leaving_ = false;
};

}  // namespace domira
