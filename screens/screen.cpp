// The screen machine. ACCEPT, field by field from the selected one:
//  1. a stop field completes at once; no key is read and the last key stays;
//  2. any other field is edited by its kind and marked visited; every key read becomes
//     the last key;
//  3. a field left forward ends ACCEPT: it is the completed field and the next one is
//     selected (the last field selects itself again);
//  4. a field left backwards goes to the field it names, else to the nearest earlier
//     visited field, else to field 1, and goes on there without ending;
//  5. an alert key leaves the field forward with the alert key as the last key.
#include "screens/screen.h"

#include <algorithm>
#include <stdexcept>

#include "context/program_context.h"
#include "data/codec.h"
#include "data/layouts.h"
#include "screens/field_text.h"
#include "screens/stop_prompt.h"

namespace domira {

using namespace field_text;

namespace {

constexpr int kMaxAlerts = 16;

// Swaps the low three foreground bits with the background bits. The top bit (blink) stays, and the
// bright bit 0x08 is dropped because the background has room for three bits only: 0x1F (foreground
// 15 on 1) becomes 0x71.
uint8_t reversed(uint8_t a) {
  const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
  return static_cast<uint8_t>((a & 0x80) | (fg & 0x07) << 4 | bg);
}

}  // namespace

// Prefers the rows just below the field, then the rows just above it, and centres the window when
// neither side has room. On a 25-row screen a 10-row window for a field on row 20 finds 5 rows
// below and 19 above, so it takes rows 10 to 19 and the field stays visible.
std::pair<int, int> placeWindow(const FieldPlace& field, int rows, int cols) {
  const int r = field.row;
  int top;
  if (kScreenRows - r >= rows)
    top = r + 1;
  else if (r - 1 < rows)
    top = (kScreenRows - rows) / 2 + 1;
  else
    top = r - rows;
  // Across, the window starts right after the field if it fits there; otherwise it ends on the
  // field's first column, or is centred if that column is too far left. On 80 columns, a 30-column
  // window for a 5-wide field at column 70 has 6 columns to the right, so it takes columns 41 to
  // 70.
  const int k = std::clamp(field.col, 1, kScreenCols);
  int left;
  if (kScreenCols + 1 - k - field.width >= cols)
    left = k + field.width;
  else if (k < cols)
    left = (kScreenCols - cols) / 2 + 1;
  else
    left = k - cols + 1;
  // Centring a window larger than the screen gives a start below 1; it is held at 1, so the excess
  // runs off the bottom or right, where the drawing code clips it.
  return {std::max(top, 1), std::max(left, 1)};
}

// ---------------------------------------------------------------------------------------
// Opening and closing

Screen::Screen(ProgramContext& ctx, const ScreenDef& def) : ctx_(ctx), def_(def), saved_(ctx.screen) {
  // By now saved_ already holds the screen as it was, since the initializer list copies it before
  // anything is drawn. Both dimensions must fill the screen for this case; a full-width but
  // shorter window is placed like any other.
  if (def.rows >= kScreenRows && def.cols >= kScreenCols) {
    top_ = left_ = 1;
  } else if (def.fixedRow && def.fixedCol) {
    top_ = *def.fixedRow;
    left_ = *def.fixedCol;
  } else {
    // A window with only one of its two fixed coordinates also lands here, and that coordinate is
    // ignored. The place comes from the last noteField call, which may have been made by another
    // screen.
    std::tie(top_, left_) = placeWindow(ctx.screens.lastField, def.rows, def.cols);
  }
  for (const LocalDef& l : def.locals) {
    Value blank;
    if (!l.number) blank.text = std::string(static_cast<size_t>(l.width), ' ');
    // At least one copy is kept, because localValue clamps the copy number to the range 1 to size
    // and needs that range to be non-empty.
    locals_.emplace_back(static_cast<size_t>(std::max(l.copies, 1)), blank);
  }
  // A repeat group owns the controls declared right after it: a group at index 4 with 3 members
  // marks controls 5, 6 and 7 with 4. The group control itself keeps -1. Moving or inserting
  // controls in a definition therefore changes which ones repeat.
  groupOf_.assign(def.controls.size(), -1);
  for (size_t i = 0; i < def.controls.size(); ++i) {
    const Control& c = def.controls[i];
    if (c.kind == ControlKind::RepeatGroup)
      for (int m = 1; m <= c.repeat.members && i + m < def.controls.size(); ++m)
        groupOf_[i + static_cast<size_t>(m)] = static_cast<int>(i);
    // Field numbers are positions in this list counted from 1, so they follow the order of
    // declaration, and backTo, select and completedField all depend on that order.
    if (isInputField(c.kind)) fields_.push_back(FieldState{static_cast<int>(i), false, {}});
  }
  // Must come last: drawing reads the locals, the group table and the field list built above.
  drawOpening();
}

// Screens have to close in the reverse order of opening, since each one puts back the cells it
// found when it opened. Without saveWholeScreen only the window's own rectangle and the cursor are
// restored, so anything changed outside the window meanwhile remains.
Screen::~Screen() {
  if (def_.saveWholeScreen) {
    ctx_.screen = saved_;
    return;
  }
  for (int r = top_; r < top_ + def_.rows; ++r)
    for (int c = left_; c < left_ + def_.cols; ++c)
      if (CellScreen::contains(r, c)) ctx_.screen.at(r, c) = saved_.at(r, c);
  ctx_.screen.cursor = saved_.cursor;
}

void Screen::drawOpening() {
  const auto setting = ctx_.screens.colourSetting;
  // The colour setting, when present, replaces the window's hue here and the colours of every
  // paint area and control below.
  if (!def_.keepBehind) fillWindow({1, 1, def_.rows, def_.cols}, setting.value_or(def_.hue), true);
  for (size_t i = 0; i < def_.controls.size(); ++i) {
    const Control& c = def_.controls[i];
    if (c.kind != ControlKind::Paint) continue;
    // rowOf and colOf give screen coordinates while fillWindow expects window ones, hence the
    // conversion back. The characters are kept, so a paint area only recolours. Every paint
    // control needs a hue, because it is dereferenced even when the colour setting takes its
    // place.
    for (int n = 1; n <= copiesOf(i); ++n)
      fillWindow({rowOf(c, n) - top_ + 1, colOf(c, n) - left_ + 1, c.rows, c.cols}, setting.value_or(*c.look.hue), false);
  }
  // Every control's attribute comes from the painted cells before anything is drawn.
  normal_.resize(def_.controls.size());
  for (size_t i = 0; i < def_.controls.size(); ++i) {
    normal_[i].clear();
    for (int n = 1; n <= copiesOf(i); ++n) normal_[i].push_back(computeAttribute(i, n));
  }
  for (size_t i = 0; i < def_.controls.size(); ++i)
    if (def_.controls[i].kind == ControlKind::Text || def_.controls[i].kind == ControlKind::MenuItem)
      for (int n = 1; n <= copiesOf(i); ++n) drawControl(i, n);
  // Texts and menu items are drawn once, above; the controls that show variables are drawn by
  // display(), which procedures call again later.
  display();
}

void Screen::fillWindow(Area area, uint8_t attribute, bool blankChars) {
  for (int r = area.row; r < area.row + area.rows; ++r)
    for (int c = area.col; c < area.col + area.cols; ++c) {
      // Window row 1, column 1 is the cell at top_, left_. Cells that fall outside the screen are
      // skipped.
      const int sr = top_ + r - 1, sc = left_ + c - 1;
      if (!CellScreen::contains(sr, sc)) continue;
      Cell& cell = ctx_.screen.at(sr, sc);
      cell.attr = attribute;
      if (blankChars) cell.ch = ' ';
    }
}

// ---------------------------------------------------------------------------------------
// Geometry and colours

int Screen::copiesOf(size_t controlIndex) const {
  const int g = groupOf_[controlIndex];
  return g < 0 ? 1 : def_.controls[static_cast<size_t>(g)].repeat.copies();
}

// Finds the index by pointer distance, so c must be a reference into def_.controls; a copied
// Control would give a meaningless index.
const Repeat* Screen::repeatOf(const Control& c) const {
  const size_t i = static_cast<size_t>(&c - def_.controls.data());
  const int g = i < groupOf_.size() ? groupOf_[i] : -1;
  return g < 0 ? nullptr : &def_.controls[static_cast<size_t>(g)].repeat;
}

int Screen::rowOf(const Control& c, int copy) const {
  const Repeat* rep = repeatOf(c);
  // Copies run down first and then across. With down = 10, copy 12 is (11 % 10) = 1 row step down,
  // and colOf moves it 11 / 10 = 1 column step right. A group's down must not be zero.
  return top_ + c.row - 1 + (rep ? rep->rowStep * ((copy - 1) % rep->down) : 0);
}

int Screen::colOf(const Control& c, int copy) const {
  const Repeat* rep = repeatOf(c);
  return left_ + c.col - 1 + (rep ? rep->colStep * ((copy - 1) / rep->down) : 0);
}

// A control without a hue of its own takes the colour of the cell it stands on, so this must run
// after the window and paint areas are filled and before any control is drawn. Reversing comes
// last and so swaps the final colours.
uint8_t Screen::computeAttribute(size_t controlIndex, int copy) const {
  if (ctx_.screens.colourSetting) return *ctx_.screens.colourSetting;
  const Control& c = def_.controls[controlIndex];
  uint8_t a;
  if (c.look.hue) {
    a = *c.look.hue;
  } else {
    const int r = rowOf(c, copy), k = colOf(c, copy);
    a = CellScreen::contains(r, k) ? ctx_.screen.at(r, k).attr : def_.hue;
  }
  if (c.look.blink) a |= 0x80;
  if (c.look.bright) a |= 0x08;
  if (c.look.reverse) a = reversed(a);
  return a;
}

// Returns the attribute worked out at opening, not the one now in the cell, so a highlighted
// control can be drawn back to normal. Copy numbers out of range use the nearest copy.
uint8_t Screen::attributeOf(size_t controlIndex, int copy) const {
  return normal_[controlIndex][static_cast<size_t>(std::clamp(copy, 1, copiesOf(controlIndex)) - 1)];
}

uint8_t Screen::selectAttributeOf(size_t controlIndex, int copy) const {
  if (ctx_.screens.colourSetting) return *ctx_.screens.colourSetting;
  const Control& c = def_.controls[controlIndex];
  return c.select ? *c.select : reversed(attributeOf(controlIndex, copy));
}

// Shared by all screens through the context: this is the field beside which the next window
// without a fixed position opens.
void Screen::noteField(int row, int col, int width) { ctx_.screens.lastField = {row, col, width}; }

// ---------------------------------------------------------------------------------------
// Variables

Screen::Value& Screen::localValue(int index, int copy) {
  // A bad index is an error in the program and throws, while a bad copy number quietly uses the
  // first or last copy.
  if (index < 0 || static_cast<size_t>(index) >= locals_.size()) throw std::out_of_range("no such local variable");
  auto& copies = locals_[static_cast<size_t>(index)];
  return copies[static_cast<size_t>(std::clamp(copy, 1, static_cast<int>(copies.size())) - 1)];
}

const Screen::Value& Screen::localValue(int index, int copy) const {
  return const_cast<Screen*>(this)->localValue(index, copy);
}

std::string Screen::localText(int index, int copy) const { return localValue(index, copy).text; }
int64_t Screen::localNumber(int index, int copy) const { return localValue(index, copy).number; }

void Screen::setLocalText(int index, std::string_view value, int copy) {
  // The lookup comes first so that a bad index throws before def_.locals is indexed with it.
  Value& v = localValue(index, copy);
  v.text = padded(value, def_.locals[static_cast<size_t>(index)].width);
}

void Screen::setLocalNumber(int index, int64_t value, int copy) { localValue(index, copy).number = value; }

// Only local variables have copies. A record field, memo or message gives the same text for every
// copy of a repeated control, and an unbound variable gives an empty string.
std::string Screen::readText(Var var, int copy) const {
  switch (var.where) {
    case Var::Where::Field:
      if (fieldDef(var.field).kind == FieldKind::String) return ctx_.record(var.field.file).text(var.field);
      return std::to_string(ctx_.record(var.field.file).number(var.field));
    case Var::Where::Memo: return ctx_.record(var.file).memo();
    case Var::Where::Message: return ctx_.MESSAGE;
    case Var::Where::Local: {
      const Value& v = localValue(var.localIndex, copy);
      return def_.locals[static_cast<size_t>(var.localIndex)].number ? std::to_string(v.number) : v.text;
    }
    case Var::Where::None: break;
  }
  return {};
}

int64_t Screen::readNumber(Var var, int copy) const {
  switch (var.where) {
    case Var::Where::Field:
      if (fieldDef(var.field).kind != FieldKind::String) return ctx_.record(var.field.file).number(var.field);
      break;
    case Var::Where::Local:
      if (def_.locals[static_cast<size_t>(var.localIndex)].number) return localValue(var.localIndex, copy).number;
      break;
    default: break;
  }
  const std::string d = digitsOf(readText(var, copy));
  // Eighteen digits always fit in an int64_t, whereas nineteen may not and would make stoll throw.
  // Longer input keeps its first 18 digits, and no digits at all count as 0.
  return d.empty() ? 0 : std::stoll(d.substr(0, 18));
}

// Converts to whatever the target holds. This and writeNumber call each other, but cannot go
// round: text is passed on as a number only for a non-string field, which writeNumber stores
// directly.
void Screen::writeText(Var var, std::string_view v, int copy) {
  switch (var.where) {
    case Var::Where::Field:
      if (fieldDef(var.field).kind == FieldKind::String)
        ctx_.record(var.field.file).setText(var.field, v);
      else
        writeNumber(var, readNumberFromText(v), copy);
      break;
    case Var::Where::Memo: ctx_.record(var.file).setMemo(v); break;
    // The message is padded to its present size, so that its length does not change with the text
    // put into it.
    case Var::Where::Message: ctx_.MESSAGE = padded(v, static_cast<int>(ctx_.MESSAGE.size())); break;
    case Var::Where::Local:
      if (def_.locals[static_cast<size_t>(var.localIndex)].number)
        setLocalNumber(var.localIndex, readNumberFromText(v), copy);
      else
        setLocalText(var.localIndex, v, copy);
      break;
    case Var::Where::None: break;
  }
}

void Screen::writeNumber(Var var, int64_t v, int copy) {
  switch (var.where) {
    case Var::Where::Field:
      if (fieldDef(var.field).kind == FieldKind::String)
        ctx_.record(var.field.file).setText(var.field, std::to_string(v));
      else
        ctx_.record(var.field.file).setNumber(var.field, v);
      break;
    case Var::Where::Local:
      if (def_.locals[static_cast<size_t>(var.localIndex)].number)
        setLocalNumber(var.localIndex, v, copy);
      else
        setLocalText(var.localIndex, std::to_string(v), copy);
      break;
    default: writeText(var, std::to_string(v), copy); break;
  }
}

int64_t Screen::readNumberFromText(std::string_view v) {
  const std::string d = digitsOf(v);
  return d.empty() ? 0 : std::stoll(d.substr(0, 18));
}

// Drawing and storing both use this. storeField compares its result with what the field shows to
// tell whether the user changed anything, so the two must go on formatting alike.
std::string Screen::formattedValue(const Control& c, int copy) const {
  if (c.picture.kind == PictureKind::String || c.picture.kind == PictureKind::None)
    return formatText(c.picture, readText(c.var, copy));
  return formatNumber(c.picture, readNumber(c.var, copy));
}

// ---------------------------------------------------------------------------------------
// Drawing

void Screen::putCells(int row, int col, std::string_view cp437, std::optional<uint8_t> attribute) {
  // Changes only the cells in memory; they reach the console when readUserKey shows the screen.
  // Cells outside the screen are skipped one by one, so a text may start or end beyond the edge.
  for (size_t i = 0; i < cp437.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (!CellScreen::contains(row, c)) continue;
    Cell& cell = ctx_.screen.at(row, c);
    cell.ch = static_cast<uint8_t>(cp437[i]);
    if (attribute) cell.attr = *attribute;
  }
}

// For entry fields and text areas this also replaces f.shown with the variable's value. An edit
// that has not been stored is lost by drawing, so take the fields into their variables before
// calling display.
void Screen::drawControl(size_t i, int copy) {
  const Control& c = def_.controls[i];
  const int row = rowOf(c, copy), col = colOf(c, copy);
  const uint8_t a = attributeOf(i, copy);
  switch (c.kind) {
    case ControlKind::Text:
      for (size_t k = 0; k < c.text.size(); ++k)
        if (c.text[k] != kLeaveCell) putCells(row, col + static_cast<int>(k), c.text.substr(k, 1), a);
      break;
    case ControlKind::MenuItem: putCells(row, col, c.text, a); break;
    case ControlKind::StringField:
    case ControlKind::DisplayField: putCells(row, col, formattedValue(c, copy), a); break;
    case ControlKind::EntryField: {
      FieldState& f = fieldOfControl(i);
      f.shown = formattedValue(c, copy);
      putCells(row, col, f.shown, a);
      break;
    }
    case ControlKind::TextArea: {
      FieldState& f = fieldOfControl(i);
      // Padding to the full area matters: drawTextArea cuts a piece for every line, and substr
      // throws when its start lies beyond the end of the text.
      f.shown = padded(readText(c.var, copy), c.rows * c.cols);
      drawTextArea(i, f.shown, a);
      break;
    }
    default: break;
  }
}

void Screen::drawTextArea(size_t i, std::string_view textOfArea, uint8_t attribute) {
  const Control& c = def_.controls[i];
  for (int line = 0; line < c.rows; ++line)
    putCells(rowOf(c, 1) + line, colOf(c, 1),
             textOfArea.substr(static_cast<size_t>(line * c.cols), static_cast<size_t>(c.cols)), attribute);
}

Screen::FieldState& Screen::fieldOfControl(size_t controlIndex) {
  for (FieldState& f : fields_)
    if (f.control == static_cast<int>(controlIndex)) return f;
  throw std::logic_error("control is not an input field");
}

void Screen::display() {
  for (size_t i = 0; i < def_.controls.size(); ++i) {
    const ControlKind k = def_.controls[i].kind;
    if (k == ControlKind::StringField || k == ControlKind::DisplayField || k == ControlKind::EntryField ||
        k == ControlKind::TextArea)
      for (int n = 1; n <= copiesOf(i); ++n) drawControl(i, n);
  }
}

// Draws the first copy only and makes the field the place the next window opens beside; the
// display() without a number leaves that place alone.
void Screen::display(int field) {
  if (field < 1 || field > fieldCount()) return;
  const size_t i = static_cast<size_t>(fields_[static_cast<size_t>(field - 1)].control);
  drawControl(i, 1);
  const Control& c = def_.controls[i];
  noteField(rowOf(c, 1), colOf(c, 1), std::max(c.cols, 1));
}

void Screen::displayVar(Var var) {
  for (size_t i = 0; i < def_.controls.size(); ++i)
    if (def_.controls[i].var == var && def_.controls[i].kind != ControlKind::Menu &&
        def_.controls[i].kind != ControlKind::PointBar)
      for (int n = 1; n <= copiesOf(i); ++n) drawControl(i, n);
}

// Redraws one row of a list: copy n of each control that belongs to a repeat group, skipping
// groups with fewer copies. Controls outside the groups are not touched.
void Screen::displayCopy(int copy) {
  for (size_t i = 0; i < def_.controls.size(); ++i)
    if (groupOf_[i] >= 0 && copy >= 1 && copy <= copiesOf(i)) drawControl(i, copy);
}

void Screen::showText(int row, int col, std::string_view cp437) {
  // With no colour setting the attribute passed is empty, so the cells keep their colours.
  putCells(top_ + row - 1, left_ + col - 1, cp437, ctx_.screens.colourSetting);
}

void Screen::showText(int row, int col, std::string_view cp437, uint8_t attribute) {
  putCells(top_ + row - 1, left_ + col - 1, cp437, ctx_.screens.colourSetting.value_or(attribute));
}

void Screen::blank(Area area) {
  if (area.empty()) return;
  for (int r = 0; r < area.rows; ++r) showText(area.row + r, area.col, std::string(static_cast<size_t>(area.cols), ' '));
  noteField(top_ + area.row - 1, left_ + area.col - 1, area.cols);
}

void Screen::scroll(Area area, int lines) {
  if (lines == 0 || area.empty()) return;
  const int r0 = top_ + area.row - 1, c0 = left_ + area.col - 1, rows = area.rows, cols = area.cols;
  auto copyRow = [&](int from, int to) {
    for (int c = c0; c < c0 + cols; ++c)
      if (CellScreen::contains(from, c) && CellScreen::contains(to, c)) ctx_.screen.at(to, c) = ctx_.screen.at(from, c);
  };
  // Scrolling by more than the height of the area is the same as clearing it, so the count is
  // limited to the rows there are.
  const int n = std::min(std::abs(lines), rows);
  ctx_.console.scrolled({r0, c0, rows, cols}, lines > 0 ? n : -n);
  if (lines > 0) {
    // The copying order keeps a row from being overwritten before it is read. Moving up 2 in rows
    // 10 to 14 copies 12, 13, 14 to 10, 11, 12 from the top and then blanks 13 and 14; moving down
    // must start from the bottom.
    for (int r = r0; r + n < r0 + rows; ++r) copyRow(r + n, r);
    for (int r = r0 + rows - n; r < r0 + rows; ++r) putCells(r, c0, std::string(static_cast<size_t>(cols), ' '), {});
  } else {
    for (int r = r0 + rows - 1; r - n >= r0; --r) copyRow(r - n, r);
    for (int r = r0; r < r0 + n; ++r) putCells(r, c0, std::string(static_cast<size_t>(cols), ' '), {});
  }
}

void Screen::hideCursor() { ctx_.screen.cursor.visible = false; }

// ---------------------------------------------------------------------------------------
// Fields and variables

void Screen::storeField(FieldState& f) {
  const Control& c = def_.controls[static_cast<size_t>(f.control)];
  // A text area is written back every time, with no check for a change. Menus, pause fields and
  // point bars have nothing to store and leave at the next test.
  if (c.kind == ControlKind::TextArea) {
    writeText(c.var, f.shown, 1);
    return;
  }
  if (c.kind != ControlKind::EntryField || !c.var.bound()) return;
  // What the screen shows already is what the variable holds: nothing to take. This keeps
  // values the picture cannot show back exactly (a date of another century, asterisks).
  if (f.shown == formattedValue(c, 1)) return;
  switch (c.picture.kind) {
    case PictureKind::Date: {
      // An impossible date leaves the variable as it was, and the field goes on showing what was
      // typed.
      const auto day = dateOfText(c, f.shown);
      if (day) writeNumber(c.var, *day, 1);
      break;
    }
    case PictureKind::Numeric:
    case PictureKind::Pattern: writeNumber(c.var, readNumberFromText(f.shown), 1); break;
    default: writeText(c.var, f.shown, 1); break;
  }
}

// The day number an edited date shows (0 for an empty date), or nothing for an
// impossible one. Two-digit years are years of the 1900s.
std::optional<int64_t> Screen::dateOfText(const Control& c, std::string_view shown) {
  std::string digits;
  // Takes only the characters on digit positions and reads blanks as zeros. With "#9/99/99", the
  // text " 7/04/76" gives 070476, which is month 7, day 4, year 1976. An entirely blank date gives
  // 000000 and so the day number 0.
  for (size_t i = 0; i < shown.size() && i < c.picture.layout.size(); ++i)
    if (isDigitPosition(c.picture.layout[i])) digits += shown[i] == ' ' ? '0' : shown[i];
  if (digits.size() != 6) return std::nullopt;
  if (digits == "000000") return 0;
  const CalendarDate d{1900 + std::stoi(digits.substr(4, 2)), std::stoi(digits.substr(0, 2)),
                       std::stoi(digits.substr(2, 2))};
  if (!isValidDate(d)) return std::nullopt;
  return dayNumber(d);
}

void Screen::copyFieldsToVariables() {
  for (FieldState& f : fields_) storeField(f);
}

void Screen::copyFieldToVariable(int field) {
  if (field >= 1 && field <= fieldCount()) storeField(fields_[static_cast<size_t>(field - 1)]);
}

// ---------------------------------------------------------------------------------------
// The keyboard loop

void Screen::alert(Key from, Key to) {
  // Beyond 16 entries further alerts are ignored without notice. Callers clear the list before
  // each ACCEPT, or it would fill up with repeats.
  if (static_cast<int>(alerts_.size()) < kMaxAlerts) alerts_.push_back({from, to});
}

bool Screen::isAlert(Key k) const {
  return std::any_of(alerts_.begin(), alerts_.end(), [k](const Alert& a) { return k >= a.from && k <= a.to; });
}

void Screen::select(int field) {
  // The upper bound is kept at 1 or more because clamp is undefined when its bounds cross, as they
  // would on a screen without fields.
  selected_ = std::clamp(field, 1, std::max(fieldCount(), 1));
  if (selected_ == completed_) pass_ = false;
}

void Screen::startCompletionPass() {
  pass_ = true;
  // No keys are read during a pass, so the old key would stay. If it remained Ctrl-Enter, the
  // calling loop would start a new pass after every ACCEPT and never get on.
  lastKey_ = Key::None;
}

void Screen::completeAll() {
  // The order counts: selecting the completed field ends any pass, so the pass must be started
  // after it. With field 3 of 8 just completed, the next six ACCEPTs complete fields 3 to 8 if
  // none has to wait, and the pass ends with the last.
  copyFieldsToVariables();
  selectCompleted();
  startCompletionPass();
}

Key Screen::readKey() {
  lastKey_ = readUserKey(ctx_);
  return lastKey_;
}

int Screen::backTarget(int field) const {
  const Control& c = def_.controls[static_cast<size_t>(fields_[static_cast<size_t>(field - 1)].control)];
  // A named target wins even if it was never visited. Otherwise stop fields are passed over, since
  // ACCEPT does not mark them visited.
  if (c.backTo > 0) return std::min(c.backTo, fieldCount());
  for (int j = field - 1; j >= 1; --j)
    if (fields_[static_cast<size_t>(j - 1)].visited) return j;
  return 1;
}

// A field completed without reading a key is counted; so many of them in a row mean the
// procedures and the screen are going round on their own. Then the field waits for a key
// after all, and completes with it, so that the user can always leave (Esc, Ctrl-Esc).
void Screen::noteFieldWithoutKey() {
  constexpr int kMostFieldsWithoutKey = 1000;
  // The count is shared by all screens and goes back to 0 in readUserKey. The first 1000 keyless
  // completions in a row pass; the next one ends the pass and waits, and its key becomes the last
  // key, which the caller then handles as usual.
  if (++ctx_.screens.fieldsWithoutKey <= kMostFieldsWithoutKey) return;
  if (ctx_.screens.onKeylessLoop) ctx_.screens.onKeylessLoop();
  pass_ = false;
  readKey();
}

void Screen::ACCEPT() {
  // With no fields it returns at once, leaving the completed field and the last key as they were.
  if (fields_.empty()) return;
  int f = std::clamp(selected_, 1, fieldCount());
  for (;;) {
    FieldState& state = fields_[static_cast<size_t>(f - 1)];
    const Control& c = def_.controls[static_cast<size_t>(state.control)];
    // Compared after the field is done, to see whether any key was read through readUserKey
    // meanwhile. It is taken anew for each field, so going back onto a stop field counts as
    // keyless.
    const uint64_t keysBefore = ctx_.screens.keysRead;
    Exit exit = Exit::Forward;
    if (c.kind == ControlKind::StopField) {
      exit = Exit::Forward;
    } else if (pass_ && completesInPass(state)) {
      state.visited = true;
    } else {
      if (pass_) pass_ = false;  // a required blank field stops the pass and waits here
      state.visited = true;
      switch (c.kind) {
        case ControlKind::EntryField: exit = editEntry(state); break;
        case ControlKind::Menu: exit = editMenu(state); break;
        case ControlKind::PauseField: exit = editPause(state); break;
        case ControlKind::PointBar: exit = editPointBar(state); break;
        case ControlKind::TextArea: exit = editTextArea(state); break;
        default: break;
      }
    }
    // Going back leaves completed_ unchanged; the caller hears nothing until some field is left
    // forward.
    if (exit == Exit::Backward) {
      f = backTarget(f);
      continue;
    }
    if (ctx_.screens.keysRead == keysBefore) noteFieldWithoutKey();
    completed_ = f;
    // The caller may select another field before the next ACCEPT; this is only the default. On the
    // last field the same one comes up again, and a pass must end there or it would complete that
    // field over and over.
    selected_ = std::min(f + 1, fieldCount());
    if (f == fieldCount()) pass_ = false;
    return;
  }
}

// Completes a field in a completion pass without reading a key; false when the field
// must wait for input instead (a required entry field that is blank, an impossible date).
bool Screen::completesInPass(FieldState& f) {
  const Control& c = def_.controls[static_cast<size_t>(f.control)];
  switch (c.kind) {
    case ControlKind::EntryField: {
      if (c.options.required && isBlank(f.shown)) return false;
      // Only a date that differs from what the variable shows can stop the pass. One that was
      // never edited goes through even if its shown form is not a valid date.
      if (c.picture.kind == PictureKind::Date && f.shown != formattedValue(c, 1) && !dateOfText(c, f.shown))
        return false;
      // finishEntry takes its text by value, so it works on a copy and may change f.shown
      // meanwhile.
      finishEntry(f, f.shown);
      return true;
    }
    case ControlKind::Menu: {
      // A highlight of 0 means the menu has not been left yet; then the item to choose comes from
      // highlightedItem.
      chosen_ = f.highlight ? f.highlight : highlightedItem(f);
      chooseItem(f, chosen_);
      return true;
    }
    case ControlKind::TextArea: storeField(f); return true;
    default: return true;  // pause fields and point bars complete as they stand
  }
}

// ---------------------------------------------------------------------------------------
// Services outside any one field

void beep(ProgramContext& ctx) { ctx.console.beep(); }

// All key reading passes through here, which is what makes the two counters reliable: one shows
// that a key was read, the other ends a run of keyless completions. Both change once per call,
// however often Ctrl-Break is pressed.
Key readUserKey(ProgramContext& ctx) {
  ctx.screens.fieldsWithoutKey = 0;
  ++ctx.screens.keysRead;
  for (;;) {
    // Shown again on each round, so the screen is put back after the stop prompt.
    ctx.console.show(ctx.screen);
    // While the user reads the screen, the files are read through (checked) a little at a
    // time, each step short enough that a key typed meanwhile waits no longer than that.
    while (!ctx.console.keyWaiting() && ctx.checkFilesFurther()) {
    }
    const Key k = ctx.console.readKey();
    // Ctrl-Break is never returned to a caller. It opens the stop prompt, and if that returns, the
    // wait for a key goes on.
    if (k != Key::CtrlBreak) return k;
    stopPrompt(ctx, "Ctrl-Break");
  }
}

// Does not touch any Screen's last key, so a key asked for here cannot be mistaken for the one
// that completed a field.
Key ASK(ProgramContext& ctx) { return readUserKey(ctx); }

bool keyWaiting(ProgramContext& ctx) { return ctx.console.keyWaiting(); }

}  // namespace domira
