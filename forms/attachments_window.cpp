/*
 * Shows one record's attachments as a scrolling list with a path line for adding more, and opens a
 * chosen one in a second window as a picture or a text. The list window runs as a loop: it redraws
 * the page, waits in ACCEPT, then acts on the completed field and the last key, and passes control
 * on by selecting the next field. The list is read again from the store after an attachment is
 * added or removed. Fields and locals are addressed by position, so the enums and the screen
 * definitions must change together.
 */
#include "forms/attachments_window.h"

#include <algorithm>
#include <cstdlib>

#include "attachments/attachment_store.h"
#include "attachments/cell_preview.h"
#include "attachments/desktop_viewer.h"
#include "attachments/path_completion.h"
#include "attachments/picture.h"
#include "attachments/terminal_picture.h"
#include "context/program_context.h"
#include "pc/word_wrap.h"
#include "screens/field_text.h"
#include "screens/screen.h"
#include "screens/screen_def.h"
#include "screens/screen_services.h"

namespace domira {

namespace {

constexpr int kRows = 10;  // attachments on a page
constexpr int kCols = 76;
constexpr int kPathWidth = 62;
// The page takes rows 5 to 14, ten from here, with the message line right below at 15 and the
// divider at 16; a larger kRows would run into them.
constexpr int kFirstRow = 5;

// The window's fields, in screen order.
enum Field { Stop1 = 1, Stop2, Bar, PathEntry, Confirm };
// Its locals.
enum Local { BarRow, Name, Kind, Size, Added, Path, Title, Message };

const uint8_t kHue = attr(colour::Black, colour::Cyan);
const Look kKeyName{.hue = attr(colour::Yellow, colour::Cyan)};
const Look kWhite{.hue = attr(colour::White, colour::Cyan)};

std::string sides(int inner) { return "║" + leave(inner) + "║"; }

// The program's double frame over the whole window, its title row parted from the rest
// by a single line, and another single line above the key hints at `hintsDivider`.
void addFrame(ScreenDef& d, int hintsDivider) {
  const int inner = d.cols - 2;
  auto& c = d.controls;
  for (int r = 1; r <= d.rows; ++r) {
    if (r == 1) c.push_back(text(r, 1, boxRow("╔", "═", "╗", inner)));
    else if (r == d.rows) c.push_back(text(r, 1, boxRow("╚", "═", "╝", inner)));
    else if (r == 3 || r == hintsDivider) c.push_back(text(r, 1, boxRow("╟", "─", "╢", inner)));
    else c.push_back(text(r, 1, sides(inner)));
  }
}

const ScreenDef& attachmentsScreen() {
  // Built once, at the first call, and kept to the end of the run, so the reference handed out
  // stays valid.
  static const ScreenDef def = [] {
    ScreenDef d;
    d.rows = 20;
    d.cols = kCols;
    d.hue = kHue;
    d.fixedRow = 3;
    d.fixedCol = 3;
    // The entries stand in the order of the Local enum. Those given kRows hold one value for each
    // page row, which showPage sets by row number.
    d.locals = {numberLocal(),       textLocal(38, kRows), textLocal(4, kRows), textLocal(8, kRows),
                textLocal(10, kRows), textLocal(kPathWidth), textLocal(kCols - 4), textLocal(kCols - 4)};
    addFrame(d, 16);
    auto& c = d.controls;
    c.push_back(stringField(2, 3, Var::local(Title), kCols - 4, kWhite));
    // The column heads, the message line and the key hints, as the lists carry theirs.
    struct WindowText {
      int row, col;
      const char* text;
      Look look{};
    };
    const WindowText texts[] = {
        {4, 4, "NAME", kWhite},     {4, 44, "KIND", kWhite},    {4, 50, "SIZE", kWhite},
        {4, 60, "ADDED", kWhite},   {17, 3, "File:"},            {18, 3, "↑↓", kKeyName},
        {18, 6, "to Point"},         {18, 16, "Ins", kKeyName},  {18, 20, "to Attach"},
        {18, 31, "Del", kKeyName},  {18, 35, "to Remove"},       {18, 46, "Enter", kKeyName},
        {18, 52, "to View"},         {18, 61, "Esc", kKeyName},  {18, 65, "to Close"},
        {19, 3, "F4", kKeyName},
        {19, 6, "in a list or form of items, valuables or papers opens this window"},
    };
    for (const WindowText& t : texts) c.push_back(text(t.row, t.col, t.text, t.look));
    c.push_back(stringField(15, 3, Var::local(Message), kCols - 4));
    c.push_back(stop(19, 74));  // field 1
    c.push_back(stop(19, 74));  // field 2
    // The members are the bar and the four columns pushed next, so a column added to the rows must
    // be counted here as well.
    c.push_back(repeatGroup(Repeat{.down = kRows, .members = 5}));
    c.push_back(pointBar({kFirstRow, 3, 1, kCols - 4}, Var::local(BarRow), 2, attr(colour::Cyan, colour::Black)));
    c.push_back(stringField(kFirstRow, 4, Var::local(Name), 38));
    c.push_back(stringField(kFirstRow, 44, Var::local(Kind), 4));
    c.push_back(stringField(kFirstRow, 50, Var::local(Size), 8));
    c.push_back(stringField(kFirstRow, 60, Var::local(Added), 10));
    c.push_back(entry(17, 9, Var::local(Path), stringPicture(kPathWidth), EntryOptions{.cursorAtEnd = true},
                      attr(colour::Cyan, colour::Black)));  // field 4
    c.push_back(pause(17, 74, ""));                            // field 5
    return d;
  }();
  return def;
}

// The record's key as its list shows it, for the title.
std::string recordTitle(const RecordBuffer& record) {
  // Blank key parts are left out together with their separator: parts A, blank and B give "A / B".
  const FileDef& def = record.def();
  std::string title;
  for (int i = 0; i < def.key.componentCount; ++i) {
    const std::string v = field_text::trimRight(record.text(FieldRef{def.id, def.key.components[i]}));
    if (!v.empty()) title += (title.empty() ? "" : " / ") + v;
  }
  return title;
}

// getenv gives null when HOME is not set, and a std::string must not be built from null.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

// Works on the record number taken when the window opened. top_ counts from 0 into list_, while
// BarRow counts from 1 down the page, so the two together name the chosen attachment.
class AttachmentsWindow {
 public:
  AttachmentsWindow(ProgramContext& ctx, FileId file, uint32_t place)
      : ctx_(ctx), file_(file), place_(place), s_(ctx, attachmentsScreen()) {}

  void run();

 private:
  void load();
  void showPage();
  // Redraws the message line alone. The text stays until the next call, which is why some branches
  // say an empty one.
  void say(std::string_view text) {
    s_.setLocalText(Message, text);
    s_.displayVar(Var::local(Message));
  }
  // With top_ at 3 and the bar on row 2 this is list_[4]; a row past the end of the list gives
  // null. The pointer leads into list_, so it must not be used after load().
  const Attachment* atBar() {
    const size_t i = top_ + static_cast<size_t>(s_.localNumber(BarRow)) - 1;
    return i < list_.size() ? &list_[i] : nullptr;
  }
  bool attachTyped();  // false when the path is refused: the window stays at it
  void removeAtBar();

  ProgramContext& ctx_;
  FileId file_;
  uint32_t place_;
  Screen s_;
  std::vector<Attachment> list_;
  size_t top_ = 0;  // the attachment on the page's first row
};

// Reads the list again and pulls top_ back when it lies past the end: with top_ at 12 and 12
// attachments left it becomes 2, which shows a full last page. A list of ten or fewer then starts
// at 0.
void AttachmentsWindow::load() {
  list_ = ctx_.attachments.of(file_, place_);
  if (top_ >= list_.size()) top_ = list_.size() > kRows ? list_.size() - kRows : 0;
}

void AttachmentsWindow::showPage() {
  // Rows past the end of the list are written as blanks, so that a removed attachment does not
  // stay on the screen.
  for (int row = 1; row <= kRows; ++row) {
    const size_t i = top_ + static_cast<size_t>(row) - 1;
    const bool used = i < list_.size();
    s_.setLocalText(Name, used ? list_[i].name.substr(0, 38) : "", row);
    s_.setLocalText(Kind, used ? std::string(kindName(list_[i].kind)) : "", row);
    s_.setLocalText(Size, used ? sizeText(list_[i].size) : "", row);
    s_.setLocalText(Added, used ? addedDate(list_[i]) : "", row);
    s_.displayCopy(row);
  }
  // The inner min keeps the unsigned subtraction from wrapping when top_ is past the end. Twelve
  // attachments with top_ at 5 give 7 rows in use.
  s_.setRowsInUse(static_cast<int>(std::min<size_t>(kRows, list_.size() - std::min(top_, list_.size()))));
  // atBar() subtracts 1 from the bar's row, so a row below 1 is not left standing.
  if (s_.localNumber(BarRow) < 1) s_.setLocalNumber(BarRow, 1);
}

bool AttachmentsWindow::attachTyped() {
  const std::string typed = field_text::trimRight(field_text::trimLeft(s_.localText(Path)));
  // A blank path is no refusal: the caller goes back to the bar with nothing attached.
  if (typed.empty()) return true;
  Attachment added;
  const FileStatus s = ctx_.attachments.attach(file_, place_, expandedPath(typed, homeFolder()), &added);
  if (!s.ok()) {
    beep(ctx_);
    say(s.text.substr(0, kCols - 4));
    return false;
  }
  // The path is cleared only after a success; a refused one stays in the field to be corrected.
  s_.setLocalText(Path, "");
  s_.display(PathEntry);
  load();
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i].name == added.name) {
      // Scrolls just far enough to put the bar on the new attachment: index 12 gives top_ 3 and
      // bar row 10, index 4 gives top_ 0 and bar row 5.
      top_ = i >= kRows ? i - kRows + 1 : 0;
      s_.setLocalNumber(BarRow, static_cast<int64_t>(i - top_ + 1));
    }
  say("Attached " + added.name);
  return true;
}

void AttachmentsWindow::removeAtBar() {
  const Attachment* a = atBar();
  if (!a) return;
  // A copy, because load() below replaces the list that the pointer leads into, and the name is
  // still needed for the last message.
  const Attachment chosen = *a;
  say("Press Enter to Delete " + chosen.name.substr(0, 40));
  s_.select(Confirm);
  // Stays here until the user decides: Enter or Ctrl-Enter deletes, while Esc, Up or Ctrl-Esc
  // keeps the file and returns to the list without closing the window. Another key beeps and asks
  // again.
  for (;;) {
    s_.clearAlerts();
    s_.alert(Key::CtrlEnter);
    s_.alert(Key::Esc);  // at a pause Esc would go back a field; here it keeps the file
    s_.ACCEPT();
    const Key key = s_.lastKey();
    if (key == Key::Enter || key == Key::CtrlEnter) break;
    if (key == Key::Esc || key == Key::Up || key == Key::CtrlEsc) {
      say("");
      return;
    }
    beep(ctx_);
    s_.select(Confirm);
  }
  if (FileStatus s = ctx_.attachments.detach(file_, place_, chosen.name); !s.ok()) {
    beep(ctx_);
    say(s.text.substr(0, kCols - 4));
    return;
  }
  load();
  say("Removed " + chosen.name);
}

void AttachmentsWindow::run() {
  RecordBuffer& record = ctx_.record(file_);
  s_.setLocalText(Title, centred("Attachments of " + recordTitle(record), kCols - 4));
  s_.hideCursor();
  s_.display();
  // A fault in the index is reported but does not stop the window, which goes on with what load()
  // gets.
  if (FileStatus s = ctx_.attachments.indexStatus(file_); !s.ok()) say(s.text.substr(0, kCols - 4));
  load();
  s_.setLocalNumber(BarRow, 1);
  s_.select(Bar);
  for (;;) {
    showPage();
    s_.clearAlerts();
    s_.alert(Key::CtrlEsc);
    // Tab is asked for only while the path is selected, where it completes the name. The alerts
    // are cleared on each turn, so this one does not carry over to the bar.
    if (s_.selectedField() == PathEntry) s_.alert(Key::Tab);
    s_.ACCEPT();
    const Key key = s_.lastKey();
    const int field = s_.completedField();
    // Tested before the field, so that Ctrl-Esc closes the window from whichever field this ACCEPT
    // ended in.
    if (key == Key::CtrlEsc) return;
    if (field == Stop1) {
      if (key == Key::Esc) return;
      continue;
    }
    // Leaving the bar backwards with Esc passes through here to field 1, which closes the window;
    // another key goes back to the bar.
    if (field == Stop2) {
      s_.select(key == Key::Esc ? Stop1 : Bar);
      continue;
    }
    if (field == PathEntry) {
      if (key == Key::Tab) {
        const PathCompletion done = completePath(field_text::trimRight(s_.localText(Path)), homeFolder());
        // The path is replaced even when several files match, and the matches are then listed in
        // the message line, cut to its 72 columns. Only a single match goes without a beep.
        s_.setLocalText(Path, done.path);
        s_.display(PathEntry);
        if (done.matches.size() != 1) {
          beep(ctx_);
          std::string shown;
          for (const std::string& m : done.matches) shown += (shown.empty() ? "" : "  ") + m;
          say(done.matches.empty() ? "No file starts so" : shown.substr(0, kCols - 4));
        } else {
          say("");
        }
        s_.select(PathEntry);
        continue;
      }
      // Esc and Up leave the path without attaching what was typed. With an empty list the window
      // closes instead, since the bar would send the user straight back to this field.
      if (key == Key::Esc || key == Key::Up) {
        if (list_.empty()) return;  // the window opened onto the path of an empty list
      } else if (!attachTyped()) {
        s_.select(PathEntry);
        continue;
      }
      s_.select(Bar);
      continue;
    }
    if (field == Confirm) {
      s_.select(Bar);
      continue;
    }
    // The bar: with no attachments the bar is passed over, to the path.
    if (list_.empty()) {
      say("No attachments yet: type the path of a photo or receipt, Tab completes it");
      s_.select(PathEntry);
      continue;
    }
    switch (key) {
      case Key::Ins:
        say("Type the path of a photo or receipt; Tab completes it");
        s_.select(PathEntry);
        // Goes round the loop at once, past the select(Bar) at its end, which would undo the move
        // to the path.
        continue;
      case Key::Del: removeAtBar(); break;
      case Key::Enter:
        if (const Attachment* a = atBar()) VIEW_ATTACHMENT(ctx_, *a);
        break;
      case Key::Down:
      case Key::PgDn:
        // Scrolls the page without touching the bar's row, and stops at the last full page: with
        // 25 attachments PgDn takes top_ from 0 to 10, then to 15, and then leaves it there.
        if (top_ + kRows < list_.size()) top_ = std::min(list_.size() - kRows, top_ + (key == Key::Down ? 1 : kRows));
        break;
      case Key::Up:
      case Key::PgUp:
        // Takes off no more than top_ holds, as it is unsigned: PgUp from 4 gives 0.
        top_ -= std::min<size_t>(top_, key == Key::Up ? 1 : kRows);
        break;
      default: break;
    }
    s_.select(Bar);
  }
}

// The viewer window.
enum ViewLocal { ViewTitle, ViewHint };
constexpr int kViewRows = 23, kViewCols = 78;

const ScreenDef& viewerScreen() {
  static const ScreenDef def = [] {
    ScreenDef d;
    d.rows = kViewRows;
    d.cols = kViewCols;
    d.hue = kHue;
    d.fixedRow = 2;
    d.fixedCol = 2;
    d.locals = {textLocal(kViewCols - 4), textLocal(kViewCols - 4)};
    addFrame(d, 21);
    auto& c = d.controls;
    c.push_back(stringField(2, 3, Var::local(ViewTitle), kViewCols - 4, kWhite));
    c.push_back(stringField(22, 3, Var::local(ViewHint), kViewCols - 4, kKeyName));
    c.push_back(pause(22, 76, ""));  // field 1
    return d;
  }();
  return def;
}

}  // namespace

// Tries the terminal's own picture protocol first, then a picture drawn in character cells, and
// falls back to a line of text when there are no pixels. The key loop after that is the same for
// all three.
void VIEW_ATTACHMENT(ProgramContext& ctx, const Attachment& a) {
  Screen s(ctx, viewerScreen());
  s.hideCursor();
  s.setLocalText(ViewTitle, centred(a.name + "  " + std::string(kindName(a.kind)) + "  " + sizeText(a.size) +
                                                    "  " + addedDate(a),
                                                kViewCols - 4));
  const bool desktop = desktopPresent();
  s.setLocalText(ViewHint, desktop ? "Esc to Close   Enter to Open in the Desktop's Viewer" : "Esc to Close");
  s.display();
  // The preview fills the window's inside, rows 4 to 20.
  constexpr int kTop = 4, kLeft = 2, kHigh = 17, kWide = kViewCols - 2;
  std::string error;
  // A kind that is no picture is not read at all; a picture that fails to read comes back empty,
  // with the cause in error for the text below.
  const Pixels pixels = isPicture(a.kind) ? readPicture(ctx.attachments.bytesPath(a), a.kind, error) : Pixels{};
  const PictureProtocol protocol = pictureProtocolOfEnvironment();
  if (!pixels.empty() && protocol != PictureProtocol::Cells) {
    // The terminal shows the photo in its own pixels over the window's blank inside.
    const TerminalPicture picture = terminalPicture(protocol, pixels, kWide, kHigh);
    // The window has to be on the terminal before the picture is laid over it.
    ctx.console.show(ctx.screen);
    // Turns window places into screen places, both counted from 1: with the window's top at 2, its
    // row 4 is screen row 5.
    ctx.console.showOver(s.top() + kTop - 1, s.left() + kLeft - 1, picture.bytes, picture.removal);
  } else if (!pixels.empty()) {
    const CellPicture cells = cellPreview(pixels, kWide, kHigh);
    // Centres the picture in the space: 11 rows of the 17 start at 4 + 6 / 2 = 7 and end at 17.
    const int top = kTop + (kHigh - cells.rows) / 2, left = kLeft + (kWide - cells.cols) / 2;
    for (int y = 0; y < cells.rows; ++y)
      for (int x = 0; x < cells.cols; ++x) {
        const size_t i = static_cast<size_t>(y) * cells.cols + x;
        s.showText(top + y, left + x, std::string(1, static_cast<char>(cells.chars[i])), cells.attributes[i]);
      }
  } else {
    const std::string said = a.kind == AttachmentKind::Pdf
                                 ? "A PDF receipt: no preview here" + std::string(desktop ? "; Enter opens it" : "")
                                 : "This picture cannot be shown: " + error;
    // A long cause (a picture library not installed, and where it was looked for) takes
    // the rows it needs.
    const std::vector<std::string> lines = wrapWords(said, kWide - 4);
    // Lines beyond the 17 rows are dropped, so that a long cause does not write over the frame.
    // Three lines start at row 4 + 14 / 2 = 11.
    const int rows = std::min<int>(static_cast<int>(lines.size()), kHigh);
    for (int i = 0; i < rows; ++i) s.showText(kTop + (kHigh - rows) / 2 + i, kLeft + 2, centred(lines[i], kWide - 4));
  }
  for (;;) {
    s.clearAlerts();
    s.alert(Key::CtrlEsc);
    s.alert(Key::Esc);  // at a pause Esc would go back a field; here it closes
    s.select(1);
    s.ACCEPT();
    const Key key = s.lastKey();
    // With a desktop, Enter opens the file there and this window stays; without one, Enter falls
    // through to the test below and closes it.
    if (key == Key::Enter && desktop) {
      std::string why;
      if (!openInDesktopViewer(ctx.attachments.bytesPath(a), why)) beep(ctx);
      continue;
    }
    if (key == Key::Esc || key == Key::CtrlEsc || key == Key::Enter) return;
  }
}

void SHOW_ATTACHMENTS(ProgramContext& ctx, FileId file) {
  const uint32_t place = ctx.file(file).pointer();
  // Attachments belong to a stored record, so the window does not open without a current one
  // (number 0) or for a file that takes none.
  if (place == 0 || !takesAttachments(file)) return beep(ctx);
  AttachmentsWindow(ctx, file, place).run();
}

void SHOW_ITEM_ATTACHMENTS(ProgramContext& ctx) { SHOW_ATTACHMENTS(ctx, FileId::Items); }
void SHOW_VALUABLE_ATTACHMENTS(ProgramContext& ctx) { SHOW_ATTACHMENTS(ctx, FileId::Valuable); }
void SHOW_PAPER_ATTACHMENTS(ProgramContext& ctx) { SHOW_ATTACHMENTS(ctx, FileId::Papers); }

}  // namespace domira
