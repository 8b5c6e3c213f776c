/*
 * Builds the screens of the lists and their find windows from small layouts and colour sets. A
 * screen is a sequence of controls, and the order in which they are added matters: colours and
 * frame first, then the stop fields, then the repeat group followed by the bar and row fields it
 * repeats. Callers count on the resulting field numbers, such as the bar as field 3 and the find
 * field as field 2. Both kinds of find window come from one builder and differ only in colours.
 */
#include "lists/list_screens.h"

#include <algorithm>

#include "data/layouts.h"

namespace domira {

namespace {

// The row fields in a register layout carry their own row, which must be this one too, or the bar
// and the texts part. Fifteen rows end on row 20, sixteen on row 21.
constexpr int kFirstRow = 6;  // the register lists' first row

Look on(int foreground, int background) { return Look{.hue = attr(foreground, background)}; }

// One frame row without a line across; it takes inner + 2 columns, so 78 gives the full 80.
std::string sides(std::string_view side, int inner) { return std::string(side) + leave(inner) + std::string(side); }

// The colours of a find window, taken from its list.
struct FindLook {
  uint8_t frame;    // the box, and the window's hue
  uint8_t words;    // the title and the hint words
  uint8_t keyName;  // "Enter", "Esc"
  uint8_t field;    // the find field as the list area shows rows
  uint8_t select;   // the find field while it is edited, as the bar lights a row
};

// The field is as wide as the first component of the key, the one targetAtText fills with the
// typed text.
ScreenDef findScreen(const FindLook& look, FileId file) {
  const FileDef& def = fileDef(file);
  const int width = def.fields[static_cast<size_t>(def.key.components[0])].width();
  constexpr std::string_view kHint = "Enter to Find  Esc to Close";
  // The wider of field and hint, plus a side and a blank column at each end. The hint has 27
  // characters, so a field of 20 gives 31 columns and one of 35 gives 39.
  const int cols = std::max(width, static_cast<int>(kHint.size())) + 4;
  ScreenDef screen;
  screen.rows = 4;
  screen.cols = cols;
  screen.hue = look.frame;
  screen.locals = {textLocal(width)};
  auto& c = screen.controls;
  c.push_back(paint({2, 3, 1, width}, look.field));
  c.push_back(text(1, 1, boxRow("╔", "═", "╗", cols - 2)));
  c.push_back(text(2, 1, sides("║", cols - 2)));
  c.push_back(text(3, 1, sides("║", cols - 2)));
  c.push_back(text(4, 1, boxRow("╚", "═", "╝", cols - 2)));
  // The hint is drawn in four pieces because key names have their own colour. kHint serves only to
  // measure it, so a change of wording must be made in both places.
  c.push_back(text(1, 3, " Find ", Look{.hue = look.words}));
  c.push_back(text(3, 3, "Enter", Look{.hue = look.keyName}));
  c.push_back(text(3, 9, "to Find", Look{.hue = look.words}));
  c.push_back(text(3, 18, "Esc", Look{.hue = look.keyName}));
  c.push_back(text(3, 22, "to Close", Look{.hue = look.words}));
  // Takes field number 1, so that the entry after it becomes kFindField; askFindText goes round
  // again when this one completes.
  c.push_back(stop(2, 3));
  c.push_back(entry(2, 3, Var::local(kFindTextLocal), stringPicture(width), EntryOptions{.leftJustify = true},
                    look.select));
  return screen;
}

}  // namespace

ScreenDef registerFindScreen(int band, FileId file) {
  return findScreen({.frame = attr(colour::Yellow, band),
                     .words = attr(colour::White, band),
                     .keyName = attr(colour::Yellow, band),
                     .field = attr(colour::Black, colour::LightGrey),
                     .select = attr(colour::LightGrey, colour::Black)},
                    file);
}

// The field has the frame's colours, like the rows of a pick list, and stands out only when lit
// for editing.
ScreenDef pickFindScreen(FileId file) {
  return findScreen({.frame = attr(colour::Black, colour::Cyan),
                     .words = attr(colour::Black, colour::Cyan),
                     .keyName = attr(colour::Yellow, colour::Cyan),
                     .field = attr(colour::Black, colour::Cyan),
                     .select = attr(colour::Cyan, colour::Black)},
                    file);
}

// Rows and columns are not set here, unlike in the two window builders.
ScreenDef registerListScreen(const RegisterListLayout& layout) {
  const uint8_t band = attr(colour::Yellow, layout.band);
  ScreenDef def;
  def.hue = attr(colour::Black, colour::LightGrey);
  def.locals = layout.locals;
  auto& c = def.controls;
  // Four paints make a border: rows 1 to 4, rows 22 to 25, and two columns at each side between
  // them. The area inside keeps the screen's black on light grey.
  c.push_back(paint({1, 1, 4, 80}, band));
  c.push_back(paint({22, 1, 4, 80}, band));
  c.push_back(paint({5, 1, 17, 2}, band));
  c.push_back(paint({5, 79, 17, 2}, band));
  // Lies within the top band painted before it, and turns the heading row white.
  c.push_back(paint({4, 5, 1, 72}, attr(colour::White, layout.band)));
  // Carries the band along row 21 up to column 59, leaving the total in the list's colours. The
  // test asks whether a local was given, not its value, so local 0 would count.
  if (layout.totalLocal) c.push_back(paint({21, 3, 1, 57}, band));

  c.push_back(text(1, 1, boxRow("╔", "═", "╗", 78)));
  c.push_back(text(2, 1, sides("║", 78)));
  c.push_back(text(3, 1, boxRow("╟", "─", "╢", 78)));
  for (int r = 4; r <= 21; ++r) c.push_back(text(r, 1, sides("║", 78)));
  c.push_back(text(22, 1, boxRow("╟", "─", "╢", 78)));
  c.push_back(text(23, 1, sides("║", 78)));
  c.push_back(text(24, 1, sides("║", 78)));
  c.push_back(text(25, 1, boxRow("╚", "═", "╝", 78)));
  for (const FrameText& t : layout.texts)
    c.push_back(text(t.row, t.col, t.utf8, on(t.keyName ? colour::Yellow : colour::White, layout.band)));

  if (layout.totalLocal) {
    c.push_back(text(21, 61, "Total"));
    c.push_back(displayField(21, 67, Var::local(*layout.totalLocal), pictures::ListTotal));
  }
  // With a total the stop fields sit on its row, otherwise at the end of the key hints.
  const int stopRow = layout.totalLocal ? 21 : 24, stopCol = layout.totalLocal ? 77 : 76;
  // Two stops on one spot are meant: they are fields 1 and 2 and make the bar field 3.
  c.push_back(stop(stopRow, stopCol));
  c.push_back(stop(stopRow, stopCol));
  // The group covers the controls added next, the bar and the row fields, so nothing may come
  // between. Four row fields give 5 members.
  c.push_back(repeatGroup(Repeat{.down = layout.pageRows,
                                 .members = 1 + static_cast<int>(layout.rowFields.size())}));
  c.push_back(pointBar({kFirstRow, layout.barCol, 1, layout.barWidth}, Var::local(layout.barLocal), 2,
                       attr(colour::LightGrey, colour::Black)));
  for (const Control& f : layout.rowFields) c.push_back(f);
  return def;
}

ScreenDef pickListScreen(const PickListLayout& layout) {
  const int inner = layout.cols - 2;
  const uint8_t keyName = attr(colour::Yellow, colour::Cyan);
  ScreenDef def;
  def.rows = 21;
  def.cols = layout.cols;
  def.hue = attr(colour::Black, colour::Cyan);
  def.locals = layout.locals;
  auto& c = def.controls;
  c.push_back(text(1, 1, boxRow("╔", "═", "╗", inner)));
  c.push_back(text(2, 1, sides("║", inner)));
  c.push_back(text(3, 1, boxRow("╟", "─", "╢", inner)));
  // Rows 4 to 16 are the 13 list rows, the same count as the repeat group's below.
  for (int r = 4; r <= 16; ++r) c.push_back(text(r, 1, sides("║", inner)));
  c.push_back(text(17, 1, boxRow("╟", "─", "╢", inner)));
  for (int r = 18; r <= 20; ++r) c.push_back(text(r, 1, sides("║", inner)));
  c.push_back(text(21, 1, boxRow("╚", "═", "╝", inner)));
  // Only position and text are used; the title's keyName flag has no effect here.
  c.push_back(text(layout.title.row, layout.title.col, layout.title.utf8));
  c.push_back(text(18, 10, "↑↓", Look{.hue = keyName}));
  c.push_back(text(18, 13, "to Point"));
  c.push_back(text(19, layout.delCol, "Del", Look{.hue = keyName}));
  // Three letters and a blank after the key name: delCol 4 puts the words at column 8.
  c.push_back(text(19, layout.delCol + 4, "to Delete"));
  c.push_back(text(19, layout.insCol, "Ins", Look{.hue = keyName}));
  c.push_back(text(19, layout.insCol + 4, "to Add"));
  c.push_back(text(20, 9, "Enter", Look{.hue = keyName}));
  c.push_back(text(20, 15, "to Select"));
  c.push_back(stop(20, 24));
  c.push_back(stop(20, 24));
  c.push_back(repeatGroup(Repeat{.down = 13, .members = 1 + static_cast<int>(layout.rowFields.size())}));
  c.push_back(pointBar({4, layout.barCol, 1, layout.barWidth}, Var::local(layout.barLocal), 2,
                       attr(colour::Cyan, colour::Black)));
  for (const Control& f : layout.rowFields) c.push_back(f);
  return def;
}

}  // namespace domira
