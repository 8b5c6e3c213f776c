/*
 * Builders that turn plain arguments into the Control records of a screen table. Each starts from
 * at(), which sets kind and position, and then fills in just the members its kind uses, so the
 * rest keep the defaults of Control. Constant texts go through withText() and are converted here
 * once; for variables only the Var is stored, and no value is read.
 */
#include "screens/screen_def.h"

namespace domira {

namespace {

// Converts UTF-8 to code page 437, keeping the leave-this-cell marker as it is.
std::string cp437Text(std::string_view utf8) {
  // Converts the pieces between markers separately, so the converter never meets a marker byte.
  // "║" + leave(48) + "║" comes out as 1 + 48 + 1 = 50 bytes, one per cell.
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t marker = utf8.find(kLeaveCell, start);
    out += utf8ToCp437(utf8.substr(start, marker == std::string_view::npos ? std::string_view::npos : marker - start));
    if (marker == std::string_view::npos) return out;
    out += kLeaveCell;
    // May equal the length when the text ends in a marker; substr then gives an empty piece and
    // the next round returns.
    start = marker + 1;
  }
}

Control at(ControlKind kind, int row, int col) {
  Control c;
  c.kind = kind;
  c.row = row;
  c.col = col;
  return c;
}

// A control that shows a constant text, as wide as the text.
Control withText(ControlKind kind, int row, int col, std::string_view utf8, Look look) {
  Control c = at(kind, row, col);
  c.text = cp437Text(utf8);
  // Measured after conversion, because a box character is three bytes in UTF-8 but one cell on
  // screen.
  c.cols = static_cast<int>(c.text.size());
  c.look = look;
  return c;
}

}  // namespace

std::string times(std::string_view utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}

// n must not be negative: the cast would turn it into a huge length, while times() just returns an
// empty text.
std::string leave(int n) { return std::string(static_cast<size_t>(n), kLeaveCell); }

std::string boxRow(std::string_view left, std::string_view fill, std::string_view right, int inner) {
  return std::string(left) + times(fill, inner) + std::string(right);
}

Control paint(Area area, uint8_t hue) {
  Control c = at(ControlKind::Paint, area.row, area.col);
  c.rows = area.rows;
  c.cols = area.cols;
  c.look.hue = hue;
  return c;
}

Control text(int row, int col, std::string_view utf8, Look look) {
  return withText(ControlKind::Text, row, col, utf8, look);
}

Control stringField(int row, int col, Var var, int width, Look look) {
  Control c = at(ControlKind::StringField, row, col);
  c.var = var;
  c.picture = stringPicture(width);
  c.cols = width;
  c.look = look;
  return c;
}

Control displayField(int row, int col, Var var, Picture picture, Look look) {
  Control c = at(ControlKind::DisplayField, row, col);
  c.var = var;
  c.picture = picture;
  // Taken from the picture, so the width on screen and the format cannot disagree.
  c.cols = picture.width;
  c.look = look;
  return c;
}

Control entry(int row, int col, Var var, Picture picture, EntryOptions options, std::optional<uint8_t> select,
              Look look) {
  Control c = at(ControlKind::EntryField, row, col);
  c.var = var;
  c.picture = picture;
  c.cols = picture.width;
  c.options = options;
  c.select = select;
  c.look = look;
  return c;
}

Control stop(int row, int col) { return at(ControlKind::StopField, row, col); }

Control menu(int row, int col, Var selection) {
  Control c = at(ControlKind::Menu, row, col);
  c.var = selection;
  return c;
}

Control menuItem(int row, int col, std::string_view utf8, std::optional<uint8_t> select, Look look) {
  Control c = withText(ControlKind::MenuItem, row, col, utf8, look);
  c.select = select;
  return c;
}

Control pause(int row, int col, std::string_view promptUtf8, Look look) {
  return withText(ControlKind::PauseField, row, col, promptUtf8, look);
}

Control pointBar(Area bar, Var barRow, int backTo, std::optional<uint8_t> select) {
  Control c = at(ControlKind::PointBar, bar.row, bar.col);
  c.rows = bar.rows;
  c.cols = bar.cols;
  c.var = barRow;
  c.backTo = backTo;
  c.select = select;
  return c;
}

Control textArea(int row, int col, Var memo, int rows, int cols, std::optional<uint8_t> select, Look look) {
  Control c = at(ControlKind::TextArea, row, col);
  c.var = memo;
  c.rows = rows;
  c.cols = cols;
  c.select = select;
  c.look = look;
  return c;
}

Control repeatGroup(Repeat repeat) {
  // The position is only a filler; copies are placed from the members' own rows and columns.
  Control c = at(ControlKind::RepeatGroup, 1, 1);
  c.repeat = repeat;
  return c;
}

int fieldCount(const ScreenDef& def) {
  int n = 0;
  // Counts table entries, so an input field inside a repeat group counts once, however many copies
  // it has.
  for (const Control& c : def.controls) n += isInputField(c.kind) ? 1 : 0;
  return n;
}

}  // namespace domira
