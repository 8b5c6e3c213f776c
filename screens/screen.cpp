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
#include <cctype>
#include <stdexcept>

#include "data/codec.h"
#include "data/layouts.h"
#include "screens/screen_services.h"
#include "services/program_context.h"
#include "services/stop_prompt.h"

namespace domira {

namespace {

constexpr int kMaxAlerts = 16;

bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string trimRight(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1));
}

std::string trimLeft(std::string_view s) {
  const size_t start = s.find_first_not_of(' ');
  return std::string(start == std::string_view::npos ? std::string_view{} : s.substr(start));
}

std::string padded(std::string_view s, int width) {
  std::string out(s.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

uint8_t reversed(uint8_t a) {
  const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
  return static_cast<uint8_t>((a & 0x80) | (fg & 0x07) << 4 | bg);
}

bool isPrintable(Key k) { return isCharKey(k) && keyChar(k) >= 0x20; }
bool isDigitKey(Key k) { return isCharKey(k) && keyChar(k) >= '0' && keyChar(k) <= '9'; }

std::string digitsOf(std::string_view s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

uint8_t swapCase(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
  return c;
}

}  // namespace

std::pair<int, int> placeWindow(const FieldPlace& field, int rows, int cols) {
  const int r = field.row;
  int top;
  if (kScreenRows - r >= rows)
    top = r + 1;
  else if (r - 1 < rows)
    top = (kScreenRows - rows) / 2 + 1;
  else
    top = r - rows;
  const int k = std::clamp(field.col, 1, kScreenCols);
  int left;
  if (kScreenCols + 1 - k - field.width >= cols)
    left = k + field.width;
  else if (k < cols)
    left = (kScreenCols - cols) / 2 + 1;
  else
    left = k - cols + 1;
  return {std::max(top, 1), std::max(left, 1)};
}

// ---------------------------------------------------------------------------------------
// Opening and closing

Screen::Screen(ProgramContext& ctx, const ScreenDef& def) : ctx_(ctx), def_(def), saved_(ctx.screen) {
  if (def.rows >= kScreenRows && def.cols >= kScreenCols) {
    top_ = left_ = 1;
  } else if (def.fixedRow && def.fixedCol) {
    top_ = *def.fixedRow;
    left_ = *def.fixedCol;
  } else {
    std::tie(top_, left_) = placeWindow(ctx.screens.lastField, def.rows, def.cols);
  }
  for (const LocalDef& l : def.locals) {
    Value blank;
    if (!l.number) blank.text = std::string(static_cast<size_t>(l.width), ' ');
    locals_.emplace_back(static_cast<size_t>(std::max(l.copies, 1)), blank);
  }
  groupOf_.assign(def.controls.size(), -1);
  for (size_t i = 0; i < def.controls.size(); ++i) {
    const Control& c = def.controls[i];
    if (c.kind == ControlKind::RepeatGroup)
      for (int m = 1; m <= c.repeat.members && i + m < def.controls.size(); ++m)
        groupOf_[i + static_cast<size_t>(m)] = static_cast<int>(i);
    if (isInputField(c.kind)) fields_.push_back(FieldState{static_cast<int>(i), false, {}});
  }
  drawOpening();
}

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
  if (!def_.keepBehind) fillWindow(1, 1, def_.rows, def_.cols, setting.value_or(def_.hue), true);
  for (size_t i = 0; i < def_.controls.size(); ++i) {
    const Control& c = def_.controls[i];
    if (c.kind != ControlKind::Paint) continue;
    for (int n = 1; n <= copiesOf(i); ++n)
      fillWindow(rowOf(c, n) - top_ + 1, colOf(c, n) - left_ + 1, c.rows, c.cols, setting.value_or(*c.look.hue),
                 false);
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
  for (size_t i = 0; i < def_.controls.size(); ++i) {
    const ControlKind k = def_.controls[i].kind;
    if (k == ControlKind::StringField || k == ControlKind::DisplayField || k == ControlKind::EntryField ||
        k == ControlKind::TextArea)
      for (int n = 1; n <= copiesOf(i); ++n) drawControl(i, n);
  }
}

void Screen::fillWindow(int row, int col, int rows, int cols, uint8_t attribute, bool blankChars) {
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c) {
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

int Screen::rowOf(const Control& c, int copy) const {
  const size_t i = static_cast<size_t>(&c - def_.controls.data());
  const int g = i < groupOf_.size() ? groupOf_[i] : -1;
  int row = top_ + c.row - 1;
  if (g >= 0) {
    const Repeat& rep = def_.controls[static_cast<size_t>(g)].repeat;
    row += rep.rowStep * ((copy - 1) % rep.down);
  }
  return row;
}

int Screen::colOf(const Control& c, int copy) const {
  const size_t i = static_cast<size_t>(&c - def_.controls.data());
  const int g = i < groupOf_.size() ? groupOf_[i] : -1;
  int col = left_ + c.col - 1;
  if (g >= 0) {
    const Repeat& rep = def_.controls[static_cast<size_t>(g)].repeat;
    col += rep.colStep * ((copy - 1) / rep.down);
  }
  return col;
}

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

uint8_t Screen::attributeOf(size_t controlIndex, int copy) const {
  return normal_[controlIndex][static_cast<size_t>(std::clamp(copy, 1, copiesOf(controlIndex)) - 1)];
}

uint8_t Screen::selectAttributeOf(size_t controlIndex, int copy) const {
  if (ctx_.screens.colourSetting) return *ctx_.screens.colourSetting;
  const Control& c = def_.controls[controlIndex];
  return c.select ? *c.select : reversed(attributeOf(controlIndex, copy));
}

void Screen::noteField(int row, int col, int width) { ctx_.screens.lastField = {row, col, width}; }

// ---------------------------------------------------------------------------------------
// Variables

Screen::Value& Screen::localValue(int index, int copy) {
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
  Value& v = localValue(index, copy);
  v.text = padded(value, def_.locals[static_cast<size_t>(index)].width);
}

void Screen::setLocalNumber(int index, int64_t value, int copy) { localValue(index, copy).number = value; }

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
  return d.empty() ? 0 : std::stoll(d.substr(0, 18));
}

void Screen::writeText(Var var, std::string_view v, int copy) {
  switch (var.where) {
    case Var::Where::Field:
      if (fieldDef(var.field).kind == FieldKind::String)
        ctx_.record(var.field.file).setText(var.field, v);
      else
        writeNumber(var, readNumberFromText(v), copy);
      break;
    case Var::Where::Memo: ctx_.record(var.file).setMemo(v); break;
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

std::string Screen::formattedValue(const Control& c, int copy) const {
  if (c.picture.kind == PictureKind::String || c.picture.kind == PictureKind::None)
    return formatText(c.picture, readText(c.var, copy));
  return formatNumber(c.picture, readNumber(c.var, copy));
}

// ---------------------------------------------------------------------------------------
// Drawing

void Screen::putCells(int row, int col, std::string_view cp437, std::optional<uint8_t> attribute) {
  for (size_t i = 0; i < cp437.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (!CellScreen::contains(row, c)) continue;
    Cell& cell = ctx_.screen.at(row, c);
    cell.ch = static_cast<uint8_t>(cp437[i]);
    if (attribute) cell.attr = *attribute;
  }
}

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

void Screen::displayCopy(int copy) {
  for (size_t i = 0; i < def_.controls.size(); ++i)
    if (groupOf_[i] >= 0 && copy >= 1 && copy <= copiesOf(i)) drawControl(i, copy);
}

void Screen::showText(int row, int col, std::string_view cp437) {
  putCells(top_ + row - 1, left_ + col - 1, cp437, ctx_.screens.colourSetting);
}

void Screen::showText(int row, int col, std::string_view cp437, uint8_t attribute) {
  putCells(top_ + row - 1, left_ + col - 1, cp437, ctx_.screens.colourSetting.value_or(attribute));
}

void Screen::blank(int row, int col, int rows, int cols) {
  for (int r = 0; r < rows; ++r) showText(row + r, col, std::string(static_cast<size_t>(cols), ' '));
  noteField(top_ + row - 1, left_ + col - 1, cols);
}

void Screen::scroll(int row, int col, int rows, int cols, int lines) {
  if (lines == 0 || rows <= 0) return;
  const int r0 = top_ + row - 1, c0 = left_ + col - 1;
  auto copyRow = [&](int from, int to) {
    for (int c = c0; c < c0 + cols; ++c)
      if (CellScreen::contains(from, c) && CellScreen::contains(to, c)) ctx_.screen.at(to, c) = ctx_.screen.at(from, c);
  };
  const int n = std::min(std::abs(lines), rows);
  if (lines > 0) {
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
  if (static_cast<int>(alerts_.size()) < kMaxAlerts) alerts_.push_back({from, to});
}

bool Screen::isAlert(Key k) const {
  return std::any_of(alerts_.begin(), alerts_.end(), [k](const Alert& a) { return k >= a.from && k <= a.to; });
}

void Screen::select(int field) {
  selected_ = std::clamp(field, 1, std::max(fieldCount(), 1));
  if (selected_ == completed_) pass_ = false;
}

void Screen::startCompletionPass() {
  pass_ = true;
  lastKey_ = Key::None;
}

void Screen::completeAll() {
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
  if (c.backTo > 0) return std::min(c.backTo, fieldCount());
  for (int j = field - 1; j >= 1; --j)
    if (fields_[static_cast<size_t>(j - 1)].visited) return j;
  return 1;
}

void Screen::ACCEPT() {
  if (fields_.empty()) return;
  int f = std::clamp(selected_, 1, fieldCount());
  for (;;) {
    FieldState& state = fields_[static_cast<size_t>(f - 1)];
    const Control& c = def_.controls[static_cast<size_t>(state.control)];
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
    if (exit == Exit::Backward) {
      f = backTarget(f);
      continue;
    }
    completed_ = f;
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
      if (c.picture.kind == PictureKind::Date && f.shown != formattedValue(c, 1) && !dateOfText(c, f.shown))
        return false;
      finishEntry(f, f.shown);
      return true;
    }
    case ControlKind::Menu: {
      chosen_ = f.highlight ? f.highlight : highlightedItem(f);
      chooseItem(f, chosen_);
      return true;
    }
    case ControlKind::TextArea: storeField(f); return true;
    default: return true;  // pause fields and point bars complete as they stand
  }
}

// ---------------------------------------------------------------------------------------
// Entry fields

namespace {

// The edit state of an entry field: the text being edited and the cursor in it.
struct EntryEdit {
  std::string text;
  int cursor = 0;
  bool insert = false;
};

}  // namespace

void Screen::finishEntry(FieldState& f, std::string edited) {
  const Control& c = def_.controls[static_cast<size_t>(f.control)];
  if (c.picture.kind == PictureKind::String && c.options.leftJustify) edited = padded(trimLeft(edited), c.cols);
  if (c.picture.kind == PictureKind::Numeric && edited != f.shown) edited = formatNumber(c.picture, readNumberFromText(edited));
  f.shown = edited;
  storeField(f);
  f.shown = formattedValue(c, 1);
  putCells(rowOf(c, 1), colOf(c, 1), f.shown, attributeOf(static_cast<size_t>(f.control), 1));
}

Screen::Exit Screen::editEntry(FieldState& f) {
  const Control& c = def_.controls[static_cast<size_t>(f.control)];
  const size_t ci = static_cast<size_t>(f.control);
  const int row = rowOf(c, 1), col = colOf(c, 1), width = std::max(c.cols, 1);
  const bool numeric = c.picture.kind == PictureKind::Numeric;
  const bool templated = c.picture.kind == PictureKind::Pattern || c.picture.kind == PictureKind::Date;
  const bool digitsOnly = c.picture.takesDigitsOnly();
  const std::string layout(c.picture.layout);
  const char emptyDigit = c.picture.kind == PictureKind::Pattern ? '0' : ' ';
  const int maxDigits = numeric ? digitPositions(layout) : width;
  noteField(row, col, width);

  // The text as it is edited: numbers as their digits from the left (zero as blanks),
  // patterns and dates in their template, strings as they are.
  EntryEdit e;
  if (numeric) {
    const std::string d = digitsOf(f.shown);
    e.text = padded(d == "0" ? "" : d, width);
  } else {
    e.text = padded(f.shown, width);
  }
  const std::string onEntry = e.text;
  e.insert = c.options.insertMode;

  auto isSlot = [&](int p) { return !templated || (p < static_cast<int>(layout.size()) && isDigitPosition(layout[p])); };
  std::vector<int> slots;  // the positions the cursor may stand on
  for (int p = 0; p < width; ++p)
    if (isSlot(p)) slots.push_back(p);
  if (slots.empty()) slots.push_back(0);
  auto slotIndex = [&](int p) {
    const auto it = std::lower_bound(slots.begin(), slots.end(), p);
    return static_cast<int>(it == slots.end() ? slots.size() - 1 : it - slots.begin());
  };
  int s = 0;  // the cursor, as an index into slots
  auto empty = [&](int p) { return templated ? (e.text[p] == ' ' || e.text[p] == emptyDigit) : e.text[p] == ' '; };
  auto removeAt = [&](int si) {
    for (size_t k = static_cast<size_t>(si); k + 1 < slots.size(); ++k) e.text[slots[k]] = e.text[slots[k + 1]];
    e.text[slots.back()] = templated ? emptyDigit : ' ';
  };
  auto typeChar = [&](char ch) {
    if (numeric && static_cast<int>(digitsOf(e.text).size()) >= maxDigits && (e.insert || e.text[slots[s]] == ' '))
      return false;
    if (e.insert) {
      if (!empty(slots.back())) return false;
      for (size_t k = slots.size() - 1; k > static_cast<size_t>(s); --k) e.text[slots[k]] = e.text[slots[k - 1]];
    }
    e.text[slots[s]] = ch;
    if (s + 1 < static_cast<int>(slots.size())) ++s;
    return true;
  };
  auto lastFilled = [&]() {
    int last = -1;
    for (size_t k = 0; k < slots.size(); ++k)
      if (!empty(slots[k])) last = static_cast<int>(k);
    return std::min(last + 1, static_cast<int>(slots.size()) - 1);
  };

  const bool cursorWasVisible = ctx_.screen.cursor.visible;
  const uint8_t selectAttr = selectAttributeOf(ci, 1);
  for (;;) {
    putCells(row, col, e.text, selectAttr);
    ctx_.screen.cursor = Cursor{true, row, col + slots[static_cast<size_t>(s)], e.insert};
    const Key k = readKey();
    bool ok = true;
    if (isAlert(k) || k == Key::Enter || k == Key::Down ||
        (digitsOnly && (k == Key::GreyPlus || k == Key::GreyMinus))) {
      if (c.picture.kind == PictureKind::Date && e.text != onEntry && !dateOfText(c, e.text)) {
        beep(ctx_);  // an impossible date is never taken
        continue;
      }
      ctx_.screen.cursor.visible = cursorWasVisible;
      finishEntry(f, e.text == onEntry ? f.shown : e.text);
      return Exit::Forward;
    }
    if (k == Key::Up || (k == Key::Esc && e.text == onEntry)) {
      ctx_.screen.cursor.visible = cursorWasVisible;
      putCells(row, col, f.shown, attributeOf(ci, 1));
      return Exit::Backward;
    }
    if (k == Key::Esc) {
      e.text = onEntry;
      s = 0;
      continue;
    }
    const int p = slots[static_cast<size_t>(s)];
    const int last = static_cast<int>(slots.size()) - 1;
    switch (k) {
      case Key::Left: ok = s > 0; if (ok) --s; break;
      case Key::Right: ok = s < last; if (ok) ++s; break;
      case Key::Home: s = 0; break;
      case Key::End: s = lastFilled(); break;
      case Key::Tab: {
        const int to = (p / 8 + 1) * 8;
        ok = to < width;
        if (ok) s = slotIndex(to);
        break;
      }
      case Key::ShiftTab:
        ok = p > 0;
        if (ok) {
          s = slotIndex(((p - 1) / 8) * 8);
          if (slots[static_cast<size_t>(s)] >= p && s > 0) --s;
        }
        break;
      case Key::Backspace: ok = s > 0; if (ok) removeAt(--s); break;
      case Key::Ins: e.insert = !e.insert; break;
      case Key::CtrlHome:
        for (int q : slots) e.text[q] = templated ? emptyDigit : ' ';
        s = 0;
        break;
      case Key::CtrlEnd:
        for (size_t q = static_cast<size_t>(s); q < slots.size(); ++q) e.text[slots[q]] = templated ? emptyDigit : ' ';
        break;
      default:
        if (digitsOnly) {
          ok = isDigitKey(k) && typeChar(static_cast<char>(keyChar(k)));
          break;
        }
        switch (k) {
          case Key::Del: removeAt(s); break;
          case Key::GreyPlus: ok = typeChar('+'); break;
          case Key::GreyMinus: ok = typeChar('-'); break;
          case Key::ShiftSpace: ok = typeChar(' '); break;
          case Key::CtrlLeft: {
            int q = p;
            while (q > 0 && e.text[q - 1] == ' ') --q;
            while (q > 0 && e.text[q - 1] != ' ') --q;
            ok = q != p;
            s = q;
            break;
          }
          case Key::CtrlRight: {
            int q = p;
            while (q < width && e.text[q] != ' ') ++q;
            while (q < width && e.text[q] == ' ') ++q;
            ok = q < width;
            if (ok) s = q;
            break;
          }
          case Key::CtrlBackslash:
            e.text[p] = static_cast<char>(swapCase(static_cast<uint8_t>(e.text[p])));
            if (s < last) ++s;
            break;
          default: ok = isPrintable(k) && typeChar(static_cast<char>(keyChar(k))); break;
        }
    }
    if (!ok) beep(ctx_);
  }
}

// ---------------------------------------------------------------------------------------
// Menus

std::vector<size_t> Screen::menuItems(const FieldState& f) const {
  std::vector<size_t> items;
  for (size_t i = static_cast<size_t>(f.control) + 1;
       i < def_.controls.size() && def_.controls[i].kind == ControlKind::MenuItem; ++i)
    items.push_back(i);
  return items;
}

int Screen::highlightedItem(const FieldState& f) const {
  const Control& m = def_.controls[static_cast<size_t>(f.control)];
  const std::vector<size_t> items = menuItems(f);
  const std::string selection = trimRight(readText(m.var, 1));
  for (size_t n = 0; n < items.size(); ++n)
    if (trimRight(def_.controls[items[n]].text) == selection) return static_cast<int>(n) + 1;
  return items.empty() ? 0 : 1;
}

void Screen::chooseItem(const FieldState& f, int item) {
  const std::vector<size_t> items = menuItems(f);
  if (item < 1 || item > static_cast<int>(items.size())) return;
  const Control& m = def_.controls[static_cast<size_t>(f.control)];
  writeText(m.var, def_.controls[items[static_cast<size_t>(item - 1)]].text, 1);
}

Screen::Exit Screen::editMenu(FieldState& f) {
  const std::vector<size_t> items = menuItems(f);
  chosen_ = 0;
  if (items.empty()) {
    readKey();
    return Exit::Forward;
  }
  const int count = static_cast<int>(items.size());
  int h = highlightedItem(f);
  auto item = [&](int n) -> const Control& { return def_.controls[items[static_cast<size_t>(n - 1)]]; };
  auto draw = [&](int n, bool lit) {
    const Control& c = item(n);
    const size_t ci = items[static_cast<size_t>(n - 1)];
    putCells(rowOf(c, 1), colOf(c, 1), c.text, lit ? selectAttributeOf(ci, 1) : attributeOf(ci, 1));
  };
  auto overlaps = [&](int a, int b) {
    const Control &x = item(a), &y = item(b);
    return x.col <= y.col + y.cols - 1 && y.col <= x.col + x.cols - 1;
  };
  // The nearest item in the rows above (dir -1) or below (+1) whose columns overlap.
  auto vertical = [&](int dir) {
    int best = 0;
    for (int n = 1; n <= count; ++n) {
      if (n == h || !overlaps(n, h) || (item(n).row - item(h).row) * dir <= 0) continue;
      if (!best || std::abs(item(n).row - item(h).row) < std::abs(item(best).row - item(h).row)) best = n;
    }
    return best;
  };
  auto horizontal = [&](int dir) {
    int best = 0;
    for (int n = 1; n <= count; ++n) {
      if (n == h || item(n).row != item(h).row || (item(n).col - item(h).col) * dir <= 0) continue;
      if (!best || std::abs(item(n).col - item(h).col) < std::abs(item(best).col - item(h).col)) best = n;
    }
    return best;
  };
  auto firstLetter = [&](int n) {
    const std::string t = trimLeft(item(n).text);
    return t.empty() ? 0 : std::toupper(static_cast<unsigned char>(t[0]));
  };
  auto finish = [&](int n, bool lit) {
    f.highlight = n;
    draw(n, lit);
    const Control& c = item(n);
    noteField(rowOf(c, 1), colOf(c, 1), c.cols);
  };

  for (;;) {
    draw(h, true);
    const Control& hc = item(h);
    noteField(rowOf(hc, 1), colOf(hc, 1), hc.cols);
    const Key k = readKey();
    if (isAlert(k)) {
      finish(h, false);
      return Exit::Forward;
    }
    int to = h;
    switch (k) {
      case Key::Enter:
        chosen_ = h;
        chooseItem(f, h);
        finish(h, false);
        return Exit::Forward;
      case Key::Esc: finish(h, false); return Exit::Backward;
      case Key::Up:
        to = vertical(-1);
        if (!to) {
          finish(h, false);
          return Exit::Backward;
        }
        break;
      case Key::Down:
        to = vertical(+1);
        if (!to) {
          chosen_ = h;
          chooseItem(f, h);
          finish(h, false);
          return Exit::Forward;
        }
        break;
      case Key::Left:
      case Key::Right: {
        const int n = horizontal(k == Key::Left ? -1 : +1);
        if (n) to = n;
        break;
      }
      case Key::Home: to = 1; break;
      case Key::End: to = count; break;
      case Key::Tab: to = h % count + 1; break;
      case Key::ShiftTab: to = (h + count - 2) % count + 1; break;
      default: {
        const int letter = isPrintable(k) ? std::toupper(keyChar(k)) : -1;
        int found = 0;
        for (int step = 1; step < count && letter > 0; ++step) {
          const int n = (h - 1 + step) % count + 1;
          if (firstLetter(n) == letter) {
            found = n;
            break;
          }
        }
        if (found)
          to = found;
        else
          beep(ctx_);
      }
    }
    if (to != h) {
      draw(h, false);
      h = to;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Pause fields

Screen::Exit Screen::editPause(FieldState& f) {
  const size_t ci = static_cast<size_t>(f.control);
  const Control& c = def_.controls[ci];
  const std::string prompt = c.var.bound() ? trimRight(readText(c.var, 1)) : c.text;
  const int row = rowOf(c, 1), col = colOf(c, 1);
  std::vector<Cell> under;
  for (size_t k = 0; k < prompt.size(); ++k)
    if (CellScreen::contains(row, col + static_cast<int>(k))) under.push_back(ctx_.screen.at(row, col + static_cast<int>(k)));
  putCells(row, col, prompt, attributeOf(ci, 1));
  noteField(row, col, std::max(static_cast<int>(prompt.size()), 1));
  const Key k = readKey();
  for (size_t n = 0; n < under.size(); ++n) ctx_.screen.at(row, col + static_cast<int>(n)) = under[n];
  if (!isAlert(k) && (k == Key::Esc || k == Key::Up)) return Exit::Backward;
  return Exit::Forward;
}

// ---------------------------------------------------------------------------------------
// Point bars

Screen::Exit Screen::editPointBar(FieldState& f) {
  const size_t ci = static_cast<size_t>(f.control);
  const Control& c = def_.controls[ci];
  const int copies = copiesOf(ci);
  const int height = std::max(c.rows, 1), width = std::max(c.cols, 1);
  auto rowBlank = [&](int n) {
    for (int r = 0; r < height; ++r)
      for (int k = 0; k < width; ++k) {
        const int sr = rowOf(c, n) + r, sc = colOf(c, n) + k;
        if (CellScreen::contains(sr, sc) && ctx_.screen.at(sr, sc).ch != ' ') return false;
      }
    return true;
  };
  auto nonBlank = [&](int from, int dir) {
    for (int n = from; n >= 1 && n <= copies; n += dir)
      if (!rowBlank(n)) return n;
    return 0;
  };
  int bar = std::clamp(static_cast<int>(readNumber(c.var, 1)), 1, copies);
  if (rowBlank(bar)) bar = nonBlank(1, +1);
  if (bar == 0) {  // nothing to point at: passed over as completed
    writeNumber(c.var, 1, 1);
    return Exit::Forward;
  }
  std::vector<Cell> under;
  auto light = [&](int n) {
    under.clear();
    const uint8_t a = selectAttributeOf(ci, n);
    for (int r = 0; r < height; ++r)
      for (int k = 0; k < width; ++k) {
        const int sr = rowOf(c, n) + r, sc = colOf(c, n) + k;
        if (!CellScreen::contains(sr, sc)) continue;
        under.push_back(ctx_.screen.at(sr, sc));
        ctx_.screen.at(sr, sc).attr = a;
      }
  };
  auto unlight = [&](int n) {
    size_t i = 0;
    for (int r = 0; r < height; ++r)
      for (int k = 0; k < width; ++k) {
        const int sr = rowOf(c, n) + r, sc = colOf(c, n) + k;
        if (CellScreen::contains(sr, sc) && i < under.size()) ctx_.screen.at(sr, sc).attr = under[i++].attr;
      }
  };
  auto leaveAt = [&](int n, Exit exit) {
    unlight(bar);
    writeNumber(c.var, n, 1);
    noteField(rowOf(c, n), colOf(c, n), width);
    return exit;
  };
  for (;;) {
    light(bar);
    noteField(rowOf(c, bar), colOf(c, bar), width);
    const Key k = readKey();
    if (isAlert(k)) return leaveAt(bar, Exit::Forward);
    int to = bar;
    switch (k) {
      case Key::Up:
      case Key::ShiftTab:
        to = nonBlank(bar - 1, -1);
        if (!to) return leaveAt(bar, Exit::Forward);
        break;
      case Key::Down:
      case Key::Tab:
        to = nonBlank(bar + 1, +1);
        if (!to) return leaveAt(copies, Exit::Forward);
        break;
      case Key::Home: to = nonBlank(1, +1); break;
      case Key::End: to = nonBlank(copies, -1); break;
      case Key::Esc: return leaveAt(bar, Exit::Backward);
      case Key::Enter:
      case Key::Backspace:
      case Key::PgUp:
      case Key::PgDn:
      case Key::Ins:
      case Key::Del:
      case Key::CtrlPgUp:
      case Key::CtrlPgDn: return leaveAt(bar, Exit::Forward);
      default:
        if (isPrintable(k)) return leaveAt(bar, Exit::Forward);
        break;  // any other key is ignored
    }
    if (to != bar) {
      unlight(bar);
      bar = to;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Text areas

Screen::Exit Screen::editTextArea(FieldState& f) {
  const size_t ci = static_cast<size_t>(f.control);
  const Control& c = def_.controls[ci];
  const int rows = std::max(c.rows, 1), cols = std::max(c.cols, 1), size = rows * cols;
  const int row = rowOf(c, 1), col = colOf(c, 1);
  std::string t = padded(f.shown, size);
  const std::string onEntry = t;
  int p = 0;
  bool insert = c.options.insertMode;
  noteField(row, col, cols);
  const bool cursorWasVisible = ctx_.screen.cursor.visible;
  const uint8_t selectAttr = selectAttributeOf(ci, 1);
  auto leave = [&](Exit exit) {
    ctx_.screen.cursor.visible = cursorWasVisible;
    f.shown = t;
    storeField(f);
    drawTextArea(ci, t, attributeOf(ci, 1));
    return exit;
  };
  for (;;) {
    drawTextArea(ci, t, selectAttr);
    ctx_.screen.cursor = Cursor{true, row + p / cols, col + p % cols, insert};
    const Key k = readKey();
    if (isAlert(k)) return leave(Exit::Forward);
    const int line = p / cols;
    bool ok = true;
    switch (k) {
      case Key::Enter:
        if (line == rows - 1) return leave(Exit::Forward);
        p = (line + 1) * cols;
        break;
      case Key::Down:
        if (line == rows - 1) return leave(Exit::Forward);
        p += cols;
        break;
      case Key::Up:
        if (line == 0) return leave(Exit::Backward);
        p -= cols;
        break;
      case Key::Esc:
        if (t == onEntry) return leave(Exit::Backward);
        t = onEntry;
        p = 0;
        break;
      case Key::Left: ok = p > 0; if (ok) --p; break;
      case Key::Right: ok = p < size - 1; if (ok) ++p; break;
      case Key::Home: p = line * cols; break;
      case Key::End: {
        const std::string lineText = t.substr(static_cast<size_t>(line * cols), static_cast<size_t>(cols));
        const size_t last = lineText.find_last_not_of(' ');
        p = line * cols + (last == std::string::npos ? 0 : std::min(static_cast<int>(last) + 1, cols - 1));
        break;
      }
      case Key::Backspace:
        ok = p > 0;
        if (ok) {
          t.erase(static_cast<size_t>(--p), 1);
          t += ' ';
        }
        break;
      case Key::Del:
        t.erase(static_cast<size_t>(p), 1);
        t += ' ';
        break;
      case Key::Ins: insert = !insert; break;
      case Key::CtrlHome: t.assign(static_cast<size_t>(size), ' '); p = 0; break;
      case Key::CtrlEnd: t.replace(static_cast<size_t>(p), std::string::npos, static_cast<size_t>(size - p), ' '); break;
      default: {
        char ch = 0;
        if (k == Key::GreyPlus) ch = '+';
        else if (k == Key::GreyMinus) ch = '-';
        else if (k == Key::ShiftSpace) ch = ' ';
        else if (isPrintable(k)) ch = static_cast<char>(keyChar(k));
        if (!ch || (insert && t.back() != ' ')) {
          ok = false;
          break;
        }
        if (insert) {
          t.insert(static_cast<size_t>(p), 1, ch);
          t.pop_back();
        } else {
          t[static_cast<size_t>(p)] = ch;
        }
        if (p < size - 1) ++p;
      }
    }
    if (!ok) beep(ctx_);
  }
}

// ---------------------------------------------------------------------------------------
// Services outside any one field

void beep(ProgramContext& ctx) { ctx.console.beep(); }

Key readUserKey(ProgramContext& ctx) {
  for (;;) {
    ctx.console.show(ctx.screen);
    const Key k = ctx.console.readKey();
    if (k != Key::CtrlBreak) return k;
    stopPrompt(ctx, "Ctrl-Break");
  }
}

Key ASK(ProgramContext& ctx) { return readUserKey(ctx); }

bool keyWaiting(ProgramContext& ctx) { return ctx.console.keyWaiting(); }

}  // namespace domira
