/*
 * Shows a keyed file through one page of rows and turns the keys pressed at the point bar into
 * page moves or calls of the update form. A page move sets the file's key position, reads
 * neighbouring records into the page table and draws them. Forms answer through ctx_.ACTION. The
 * record to put under the bar reaches the next showPage in targetPointer, and countPending tells
 * it to add that record's value to the total. File, list and forms share one record buffer, so key
 * values must be put there before the file is positioned.
 */
#include "lists/browse_list.h"

#include <stdexcept>

#include "context/program_context.h"
#include "screens/screen.h"

namespace domira {

namespace {

// Counts input fields up to and including the bar, which gives its field number. A repeat group
// covers the next `members` controls: with down 16 and members 1, a bar right after the group gets
// 16 page rows, while a bar one control later gets 1. The result points into `screen`, which must
// outlive it.
BrowseList::BarPlace findBar(const ScreenDef& screen) {
  BrowseList::BarPlace place;
  int field = 0;
  int groupRows = 0, groupMembersLeft = 0;
  for (const Control& c : screen.controls) {
    if (c.kind == ControlKind::RepeatGroup) {
      groupRows = c.repeat.down;
      groupMembersLeft = c.repeat.members;
      continue;
    }
    if (isInputField(c.kind)) ++field;
    if (c.kind == ControlKind::PointBar) {
      place = {field, &c, groupMembersLeft > 0 ? groupRows : 1};
      return place;
    }
    if (groupMembersLeft > 0) --groupMembersLeft;
  }
  throw std::logic_error("a list screen needs a point bar");
}

}  // namespace

void runBrowseList(ProgramContext& ctx, const ListDef& def) {
  Screen screen(ctx, def.screen);
  screen.hideCursor();
  BrowseList(ctx, def, screen).run();
}

BrowseList::BrowseList(ProgramContext& ctx, const ListDef& def, Screen& screen)
    : BrowseList(ctx, def, screen, findBar(def.screen)) {}

// The bar is looked up before this constructor runs because page_ needs its row count at
// construction.
BrowseList::BrowseList(ProgramContext& ctx, const ListDef& def, Screen& screen, const BarPlace& bar)
    : ctx_(ctx),
      def_(def),
      screen_(screen),
      page_(bar.pageRows),
      barField_(bar.field),
      areaRow_(bar.bar->row),
      areaCol_(bar.bar->col),
      areaWidth_(bar.bar->cols) {}

RecordFile& BrowseList::file() { return ctx_.file(def_.file); }
RecordBuffer& BrowseList::record() { return ctx_.record(def_.file); }

// --- Fill steps -------------------------------------------------------------------

PageEntry BrowseList::loadRow() {
  const RecordBuffer& rec = record();
  PageEntry e;
  e.recordNumber = file().pointer();
  const KeyDef& key = rec.def().key;
  // The key values are kept as text with the record number, so the row's place in the file can be
  // found again after the buffer has changed.
  for (int i = 0; i < key.componentCount; ++i)
    e.keyFields.push_back(rec.text(FieldRef{def_.file, key.components[i]}));
  for (const ListColumn& c : def_.columns) {
    PageCell cell;
    if (c.build)
      cell.text = c.build(rec);
    else if (fieldDef(c.field).kind == FieldKind::String)
      cell.text = rec.text(c.field);
    else
      cell.number = rec.number(c.field);
    e.cells.push_back(std::move(cell));
  }
  if (def_.hasTotal) e.totalValue = rec.number(def_.totalField);
  return e;
}

// False means either the end of the key or a failed read; callers treat both as no more rows.
bool BrowseList::fillForward() {
  if (file().eof()) return false;
  file().next();
  if (file().errorCode() != file_error::None) return false;
  page_.append(loadRow());
  return true;
}

bool BrowseList::fillBackward() {
  if (file().bof()) return false;
  file().previous();
  if (file().errorCode() != file_error::None) return false;
  page_.prepend(loadRow());
  return true;
}

void BrowseList::putKeyFields(const PageEntry& entry) {
  const KeyDef& key = record().def().key;
  for (int i = 0; i < key.componentCount; ++i)
    record().setText(FieldRef{def_.file, key.components[i]}, entry.keyFields[static_cast<size_t>(i)]);
}

// Reading the row's own record again leaves the file just past it (or just before it),
// so that the next read in that direction gives its neighbour.
void BrowseList::positionAfterLastRow() {
  putKeyFields(page_.last());
  file().setToKey(page_.last().recordNumber);
  file().next();
}

void BrowseList::positionBeforeFirstRow() {
  putKeyFields(page_.first());
  file().setToKey(page_.first().recordNumber);
  file().previous();
}

// --- Drawing ----------------------------------------------------------------------

void BrowseList::setRowLocals(int row, const PageEntry* entry) {
  // Cells run parallel to def_.columns. loadRow fills text or number by the field's kind, while
  // the screen local's type decides which is shown, so the two must agree for each column.
  for (size_t i = 0; i < def_.columns.size(); ++i) {
    const int local = def_.columns[i].local;
    if (def_.screen.locals[static_cast<size_t>(local)].number)
      screen_.setLocalNumber(local, entry ? entry->cells[i].number : 0, row);
    else
      screen_.setLocalText(local, entry ? entry->cells[i].text : "", row);
  }
}

void BrowseList::showRow(int row, const PageEntry& entry) {
  setRowLocals(row, &entry);
  screen_.displayCopy(row);
}

// Spaces over the bar's width; the colours of the list area stay.
void BrowseList::blankRow(int row) {
  setRowLocals(row, nullptr);
  // Rows count from 1: with the area starting at screen row 6, row 3 is blanked at 6 + 3 - 1 = 8.
  screen_.blank({areaRow_ + row - 1, areaCol_, 1, areaWidth_});
}

void BrowseList::showTotal() {
  if (!def_.hasTotal) return;
  screen_.setLocalNumber(def_.totalLocal, total);
  screen_.displayVar(Var::local(def_.totalLocal));
}

// --- Pages ------------------------------------------------------------------------

void BrowseList::showPage() {
  const int savedBar = barRow;
  bool matched = false;
  for (int n = 1; n <= page_.size(); ++n) {
    const PageEntry& e = page_.entry(n);
    showRow(n, e);
    if (targetPointer != 0 && e.recordNumber == targetPointer) {
      barRow = n;
      matched = true;
      // The value joins the total only here, once the added or changed record is found on the
      // page; clearing countPending keeps it from being counted twice.
      if (countPending != 0) {
        total += e.totalValue;
        countPending = 0;
      }
    }
  }
  for (int n = page_.size() + 1; n <= page_.pageRows(); ++n) blankRow(n);
  if (!matched) barRow = savedBar;
  targetPointer = 0;
  // Drawing leaves the buffer blank, so an action that needs the bar's record must read it again,
  // as readBarRecord does.
  file().clearBlank();
}

void BrowseList::nextPage() {
  const bool hadRows = !page_.empty();
  for (int i = 0; i < page_.pageRows(); ++i) {
    if (!fillForward()) {
      // Coming from a shown page, a short read is replaced by the last full page: with 20 records
      // and 16 rows, PgDn after record 16 reads 17 to 20, then shows 5 to 20. If the page was
      // cleared first, as pageAtRecord does, the short page stays, so a target at 18 shows 18 to
      // 20 with the target on top.
      if (hadRows) return lastPage();
      break;
    }
  }
  showPage();
}

// The page is not cleared first, so if fewer than a page of earlier records exist, those read join
// the rows already held.
void BrowseList::previousPage() {
  for (int i = 0; i < page_.pageRows(); ++i)
    if (!fillBackward()) break;
  showPage();
}

void BrowseList::firstPage() {
  page_.clear();
  file().clearLowest();
  file().setToKeyStart();
  for (int i = 0; i < page_.pageRows(); ++i)
    if (!fillForward()) break;
  barRow = 1;
  showPage();
}

void BrowseList::lastPage() {
  const int savedBar = barRow;
  page_.clear();
  file().clearHighest();
  file().setToKeyEnd();
  for (int i = 0; i < page_.pageRows(); ++i)
    if (!fillBackward()) break;
  barRow = savedBar;
  showPage();
}

// Reading the record moves the file past it, which is why pageAtRecord sets the position again
// from targetPointer; the read has also put the record's key into the buffer for that.
bool BrowseList::targetAtKeyValue() {
  file().setToKey(0);
  file().next();
  if (file().errorCode() != file_error::None) return false;
  targetPointer = file().pointer();
  return true;
}

void BrowseList::pageAtRecord() {
  // Just before the target, so that the page starts with it.
  if (targetPointer != 0 || targetAtKeyValue()) file().setToKey(targetPointer);
  page_.clear();
  nextPage();
}

// Starts at the first row's key and number, not at a row index, so if that record was deleted the
// next one in key order takes its place. The bar stays on its row.
void BrowseList::refresh() {
  if (page_.empty()) return firstPage();
  putKeyFields(page_.first());
  file().setToKey(page_.first().recordNumber);
  page_.clear();
  nextPage();
}

// The screen moves by one row and only the new row is drawn.
void BrowseList::scrollDown() {
  if (page_.empty()) return;
  const bool wasFull = page_.full();
  positionAfterLastRow();
  if (!fillForward()) return;
  // A page with room to spare gains a row without moving the others, so it is redrawn instead of
  // scrolled.
  if (!wasFull) return showPage();
  screen_.scroll({areaRow_, areaCol_, page_.pageRows(), areaWidth_}, 1);
  showRow(page_.pageRows(), page_.last());
}

void BrowseList::scrollUp() {
  if (page_.empty()) return;
  const bool wasFull = page_.full();
  positionBeforeFirstRow();
  if (!fillBackward()) return;
  if (!wasFull) return showPage();
  screen_.scroll({areaRow_, areaCol_, page_.pageRows(), areaWidth_}, -1);
  showRow(1, page_.first());
}

// Every record counts, in record-number order, whether or not its key lists it.
void BrowseList::totalsPass() {
  total = file().totalInRecordOrder(def_.totalField);
}

// --- The keyboard loop ------------------------------------------------------------

void BrowseList::run() {
  savedRequest_ = ctx_.ACTION;
  total = 0;
  barRow = 1;
  listNotEmpty_ = true;
  if (def_.hasTotal) totalsPass();
  page_.clear();
  if (savedRequest_ == action::Pick) {
    // Around the record the calling form found, else at the value it left in the buffer.
    targetPointer = file().pointer();
    pageAtRecord();
  } else {
    barRow = 1;
    firstPage();
  }
  listNotEmpty_ = true;

  while (!leaving_) {
    // Forms change ACTION, so each pass puts back the request the list was entered with. Choosing
    // a record in pick mode ends the loop before this line, and the caller then sees Done.
    ctx_.ACTION = savedRequest_;
    showTotal();
    screen_.clearAlerts();
    screen_.alert(Key::CtrlEsc);
    screen_.alert(Key::CtrlEnter);
    for (const ListAlertKey& k : def_.alertKeys) screen_.alert(k.key);
    if (def_.findScreen) screen_.alert(Key::CtrlF);
    screen_.setLocalNumber(def_.barLocal, barRow);
    screen_.setRowsInUse(page_.size());
    screen_.ACCEPT();
    barRow = static_cast<int>(screen_.localNumber(def_.barLocal));
    const Key key = screen_.lastKey();
    const bool atBar = screen_.completedField() == barField_;

    bool handled = false;
    for (const ListAlertKey& k : def_.alertKeys) {
      if (key != k.key) continue;
      // The called procedure works on the record buffer, which showPage left blank, so the bar's
      // record is loaded first.
      if (atBar) readBarRecord();
      k.procedure(ctx_);
      refresh();
      handled = true;
      break;
    }
    if (handled) continue;
    if (key == Key::CtrlEsc) break;
    if (key == Key::CtrlF && atBar && !page_.empty()) {
      find();
      continue;
    }

    const int field = screen_.completedField();
    // The two fields just before the bar steer the exit: Esc on the nearer one selects the farther
    // one, where Esc, or a list left empty, ends the loop. A list screen must keep both directly
    // before its bar.
    if (field == barField_ - 2) {
      if (key == Key::Esc || !listNotEmpty_) break;
    } else if (field == barField_ - 1) {
      screen_.select(key == Key::Esc ? barField_ - 2 : barField_);
    } else if (field == barField_) {
      if (page_.empty())
        offerAdd();
      else
        actAtBar(key);
    }
  }
  page_.clear();
}

bool BrowseList::readBarRecord() {
  if (barRow < 1 || barRow > page_.size()) return false;
  file().getByNumber(page_.entry(barRow).recordNumber);
  return file().errorText().empty();
}

void BrowseList::callForm(int16_t request) {
  ctx_.ACTION = request;
  countPending = request;
  if (def_.updateForm) def_.updateForm(ctx_);
  // Only a record added or changed waits for its value to join the total; a later page
  // built around some other record must not take it in.
  if (ctx_.ACTION != action::Done || request == action::Delete) countPending = 0;
}

// Called only with rows on the page; the paging and scrolling cases rely on page_.first() and
// page_.last() existing.
void BrowseList::actAtBar(Key key) {
  switch (key) {
    case Key::Ins: return addRecord();
    case Key::Enter:
    case Key::CtrlEnter: return changeRecord(key);
    case Key::Del: return deleteRecord();
    case Key::Down: return scrollDown();
    case Key::Up: return scrollUp();
    case Key::PgDn:
      positionAfterLastRow();
      return nextPage();
    case Key::PgUp:
      positionBeforeFirstRow();
      return previousPage();
    case Key::CtrlPgDn:
      lastPage();
      barRow = page_.size();
      return;
    case Key::CtrlPgUp:
      firstPage();
      barRow = 1;
      return;
    default: return;
  }
}

// The new record comes first on the page, under the bar.
void BrowseList::addRecord() {
  file().clearBlank();
  file().getByNumber(0);  // no current record: the form adds
  callForm(action::Add);
  if (ctx_.ACTION != action::Done) return;
  targetPointer = file().pointer();
  pageAtRecord();
}

void BrowseList::changeRecord(Key key) {
  const bool read = readBarRecord();
  // In pick mode plain Enter leaves with the record still in the buffer for the caller; Ctrl-Enter
  // goes on to the update form.
  if (read && savedRequest_ == action::Pick && key == Key::Enter) {
    ctx_.ACTION = action::Done;
    leaving_ = true;
    return;
  }
  if (read) {
    // Saved before the form can overwrite the buffer. With a total of 2000 and a value changed
    // from 500 to 650, the total drops to 1500 below, and showPage then adds 650 to reach 2150.
    if (def_.hasTotal) savedValue_ = record().number(def_.totalField);
    callForm(action::Change);
    if (ctx_.ACTION != action::Done) return;
    if (def_.hasTotal) total -= savedValue_;
  }
  // The changed record comes first on the page, under the bar.
  targetPointer = file().pointer();
  pageAtRecord();
}

void BrowseList::deleteRecord() {
  if (!readBarRecord()) return;
  if (def_.hasTotal) savedValue_ = record().number(def_.totalField);
  callForm(action::Delete);
  if (ctx_.ACTION != action::Done) return;
  if (def_.hasTotal) total -= savedValue_;
  // callForm has cleared countPending after a delete, so this redraw adds nothing back to the
  // total.
  refresh();
}

// The bar was reached with nothing to point at: the form opens for an add at once, and
// a list that stays empty closes.
void BrowseList::offerAdd() {
  file().clearBlank();
  file().getByNumber(0);
  callForm(action::Add);
  targetPointer = file().pointer();
  firstPage();
  if (page_.empty()) {
    // With this flag down, completing the selected field ends the loop in run whatever key was
    // pressed.
    listNotEmpty_ = false;
    screen_.select(barField_ - 2);
  }
}

}  // namespace domira
