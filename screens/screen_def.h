// A screen declared as data: its size, hue, optional position, flags and an ordered list
// of controls. One machine (screens/screen.h) opens and runs every screen from such a
// table; a procedure only declares its table and acts on what ACCEPT reports.
//
// How to declare a screen:
//
//   const ScreenDef& promptScreen() {
//     static const ScreenDef def{
//         .rows = 7, .cols = 50, .hue = attr(colour::White, colour::Red),
//         .locals = {},
//         .controls = {
//             text(1, 1, "╔" + times("═", 48) + "╗"),
//             text(2, 1, "║" + leave(48) + "║"),          // the inside stays as it is
//             paint({6, 14, 1, 26}, attr(colour::Yellow, colour::Red)),
//             text(6, 14, "Press Escape When Finished"),  // takes the painted colour
//             stop(6, 40),                                 // field 1
//             pause(5, 12, "Press F10 When Ready to Print",
//                   Look{.hue = attr(colour::Black, colour::LightGrey), .blink = true}),  // field 2
//             stop(5, 41),                                 // field 3
//         }};
//     return def;
//   }
//
// Rows and columns count from 1 inside the window. Texts are written in UTF-8 and kept
// as code page 437 bytes. A control takes the attribute the window hue and the paint
// areas gave the cell at its first position, unless its Look carries a hue of its own;
// then the blink, bright and reverse flags apply. Input fields are numbered 1, 2, 3 ... in
// list order: entry, stop, menu, pause, point bar and text area controls count; paint
// areas, texts, string and display fields, menu items and repeat groups do not.
//
// Variables. A control that shows or edits a value names it with a Var: a field of a
// record buffer (Var::of(ITM::ROOM)), a file's memo (Var::memoOf(FileId::Valuable)), the
// global MESSAGE (Var::message()), or a local variable of the open screen
// (Var::local(n)), the n-th entry (from 0) of the screen's `locals`. Locals hold what
// belongs to the screen alone: a menu's 32-character selection, a list's row fields, a
// point bar's row. A local declared with copies > 1 has one value per copy of a repeat
// group; a member of the group uses the value of its own copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/fields.h"
#include "pc/cell_screen.h"
#include "screens/pictures.h"

namespace domira {

// The cell a text leaves exactly as it is (a transparent run). It is the code page 437
// byte 0, which no text of the program shows.
inline constexpr char kLeaveCell = '\0';

struct Var {
  enum class Where : uint8_t { None, Field, Memo, Message, Local };
  Where where = Where::None;
  FieldRef field{FileId::Items, 0};  // Where::Field
  FileId file = FileId::Items;       // Where::Memo
  int localIndex = 0;                // Where::Local

  static constexpr Var of(FieldRef f) { return Var{Where::Field, f, f.file, 0}; }
  static constexpr Var memoOf(FileId id) { return Var{Where::Memo, {id, 0}, id, 0}; }
  static constexpr Var message() { return Var{Where::Message}; }
  static constexpr Var local(int index) { return Var{Where::Local, {}, {}, index}; }
  constexpr bool bound() const { return where != Where::None; }
  constexpr bool operator==(const Var&) const = default;
};

// A screen's own variable: text (blank-padded to `width`) or a whole number.
struct LocalDef {
  bool number = false;
  int width = 0;   // characters of a text local
  int copies = 1;  // one value per copy of a repeat group
};
constexpr LocalDef textLocal(int width, int copies = 1) { return {false, width, copies}; }
constexpr LocalDef numberLocal(int copies = 1) { return {true, 0, copies}; }

// How a control is coloured. No hue: the cell under its first position decides.
struct Look {
  std::optional<uint8_t> hue = std::nullopt;
  bool blink = false;
  bool bright = false;   // foreground + 8
  bool reverse = false;  // foreground and background exchanged
};

struct EntryOptions {
  bool leftJustify = false;  // leading blanks are dropped when the field is completed
  bool insertMode = false;   // editing starts in insert mode
  bool required = false;     // a blank value stops a completion pass here
  bool cursorAtEnd = false;  // editing starts after the text (a path completed by Tab)
};

enum class ControlKind : uint8_t {
  Paint,         // sets the attribute of rows x cols cells; characters untouched
  Text,          // a constant text, with transparent runs of kLeaveCell
  StringField,   // shows a variable left-aligned, blank-padded to its width
  DisplayField,  // shows a variable formatted by its picture
  EntryField,    // edits a variable through its picture               (input field)
  StopField,     // completes as soon as it is reached                 (input field)
  Menu,          // a selection variable and the menu items after it   (input field)
  MenuItem,      // one choice of the menu before it
  PauseField,    // shows its prompt and waits for one key             (input field)
  PointBar,      // the selection bar of a list                        (input field)
  TextArea,      // a memo edited as rows x cols                       (input field)
  RepeatGroup,   // the next `members` controls repeat
};

constexpr bool isInputField(ControlKind k) {
  return k == ControlKind::EntryField || k == ControlKind::StopField || k == ControlKind::Menu ||
         k == ControlKind::PauseField || k == ControlKind::PointBar || k == ControlKind::TextArea;
}

// A repeat group: the n-th copy (n from 1) of a member at (r, k) stands at row
// r + rowStep * ((n - 1) mod down), column k + colStep * ((n - 1) div down). A point bar
// inside a group moves over the group's copies; its row variable is the copy number.
struct Repeat {
  int down = 1;
  int across = 1;
  int rowStep = 1;
  int colStep = 0;
  int members = 0;  // how many of the following controls repeat
  constexpr int copies() const { return down * across; }
};

struct Control {
  ControlKind kind = ControlKind::Text;
  int row = 1;
  int col = 1;
  int rows = 1;  // paint areas, point bars (bar height), text areas
  int cols = 0;  // paint areas, point bars (bar width), text areas; fields: the picture's width
  Look look;
  std::string text;  // code page 437: a text, a menu item, a pause field's prompt
  Var var;           // the variable shown or edited (a pause field may take its prompt from it)
  Picture picture;
  std::optional<uint8_t> select = std::nullopt;  // select colour; none: the normal attribute reversed, bright bit dropped
  EntryOptions options;
  int backTo = 0;  // point bars: the field Esc goes back to (0: the nearest visited one)
  Repeat repeat;   // repeat groups
};

struct ScreenDef {
  int rows = kScreenRows;
  int cols = kScreenCols;
  uint8_t hue = attr(colour::LightGrey, colour::Black);
  std::optional<int> fixedRow = std::nullopt;  // no position: the placement rule decides
  std::optional<int> fixedCol = std::nullopt;
  bool keepBehind = false;       // do not blank the window when it opens
  bool saveWholeScreen = false;  // keep and give back the whole screen, not just the window
  std::vector<LocalDef> locals;
  std::vector<Control> controls;
};

// Building blocks for screen tables. Texts are given in UTF-8.
std::string times(std::string_view utf8, int n);  // n copies of a text
std::string leave(int n);                          // n cells left as they are
// One row of a box: its left corner or side, `inner` copies of the fill, its right one.
std::string boxRow(std::string_view left, std::string_view fill, std::string_view right, int inner);

Control paint(Area area, uint8_t hue);
Control text(int row, int col, std::string_view utf8, Look look = {});
Control stringField(int row, int col, Var var, int width, Look look = {});
Control displayField(int row, int col, Var var, Picture picture, Look look = {});
Control entry(int row, int col, Var var, Picture picture, EntryOptions options = {},
              std::optional<uint8_t> select = std::nullopt, Look look = {});
Control stop(int row, int col);
Control menu(int row, int col, Var selection);
Control menuItem(int row, int col, std::string_view utf8, std::optional<uint8_t> select = std::nullopt,
                 Look look = {});
Control pause(int row, int col, std::string_view promptUtf8, Look look = {});
Control pointBar(Area bar, Var barRow, int backTo = 0,
                 std::optional<uint8_t> select = std::nullopt);
Control textArea(int row, int col, Var memo, int rows = kMemoLines, int cols = kMemoLineWidth,
                 std::optional<uint8_t> select = std::nullopt, Look look = {});
Control repeatGroup(Repeat repeat);

// The number of input fields of a screen.
int fieldCount(const ScreenDef& def);

}  // namespace domira
