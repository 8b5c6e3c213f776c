// The open screen of a procedure: the one machine that places, draws and runs every
// screen declared as a ScreenDef. A Screen lives for the call of its procedure: building
// it opens the window (placing it, keeping what it covers, drawing it); destroying it
// gives back what the window covered.
//
// The keyboard loop every screen procedure runs:
//
//   Screen s(ctx, myScreen());
//   s.hideCursor();
//   for (;;) {
//     s.clearAlerts();
//     s.alert(Key::CtrlEsc);
//     s.alert(Key::CtrlEnter);
//     s.ACCEPT();
//     if (s.lastKey() == Key::CtrlEsc) return;
//     if (s.lastKey() == Key::CtrlEnter) { s.completeAll(); continue; }
//     switch (s.completedField()) { ... }
//   }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/screen_state.h"
#include "pc/cell_screen.h"
#include "pc/keys.h"
#include "screens/screen_def.h"

namespace domira {

class ProgramContext;

// Where a window of rows x cols opens when it has no position of its own, beside the
// field last edited, shown or cleared. Returns the top row and left column.
std::pair<int, int> placeWindow(const FieldPlace& field, int rows, int cols);

class Screen {
 public:
  // Opens the screen: places it, keeps what it covers, blanks it in its hue (unless it
  // keeps what is behind), applies the paint areas, draws the texts and the fields.
  // The last key is 0 and field 1 is selected.
  Screen(ProgramContext& ctx, const ScreenDef& def);
  // Gives back what the window covered.
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Edits fields from the selected one until one is completed (see screen.cpp for the
  // rules). Then completedField() and lastKey() tell what happened.
  void ACCEPT();
  int completedField() const { return completed_; }
  Key lastKey() const { return lastKey_; }
  int fieldCount() const { return static_cast<int>(fields_.size()); }

  // Alert keys: up to 16 keys or ranges, which complete any field like Enter with the
  // alert key as the last key. Kept until cleared.
  void clearAlerts() { alerts_.clear(); }
  void alert(Key k) { alert(k, k); }
  void alert(Key from, Key to);

  // The field the next ACCEPT starts at: by number (beyond the last: the last), or
  // relative to the field completed last. Selecting the field completed last ends a
  // completion pass.
  void select(int field);
  void selectCompleted() { select(completed_); }
  void selectBefore() { select(completed_ - 1); }
  void selectAfter() { select(completed_ + 1); }
  int selectedField() const { return selected_; }

  // Completion pass: the following ACCEPTs complete each field without reading keys
  // (an entry field as with Enter, a menu with its highlighted item), one field per
  // ACCEPT, until the last field; a required blank entry field stops it there.
  void startCompletionPass();
  bool inCompletionPass() const { return pass_; }
  // Ctrl-Enter as every procedure handles it: take all fields into their variables,
  // start again at the field just completed, start a completion pass.
  void completeAll();

  // The fields' screen contents into their variables, and the variables onto the screen.
  void copyFieldsToVariables();
  void copyFieldToVariable(int field);
  void display();             // every field and shown variable
  void display(int field);    // one input field
  void displayVar(Var var);   // every control that shows this variable (all its copies)
  void displayCopy(int copy); // every repeat-group member's copy n (a list row)

  // The rows of the point bar that hold an entry (the first n copies), for a list whose
  // entries may show nothing at all (a blank room): the bar rests on those rows and on
  // no others, so a page of one blank entry is pointed at, not passed over for ever.
  // Until it is set, a row whose cells are all blank counts as empty.
  void setRowsInUse(int rows) { rowsInUse_ = rows; }

  // The menu item chosen by the last completion of a menu (1 for the first), 0 when
  // the menu was left by Esc or an alert key.
  int chosenItem() const { return chosen_; }

  // Local variables of the screen (see ScreenDef::locals).
  std::string localText(int index, int copy = 1) const;
  void setLocalText(int index, std::string_view value, int copy = 1);
  int64_t localNumber(int index, int copy = 1) const;
  void setLocalNumber(int index, int64_t value, int copy = 1);

  // Drawing inside the window (window rows and columns). Text is code page 437; with no
  // attribute the cells keep theirs.
  void showText(int row, int col, std::string_view cp437);
  void showText(int row, int col, std::string_view cp437, uint8_t attribute);
  // Blanks an area, keeping its colours; it becomes the place the next window opens
  // beside.
  void blank(Area area);
  // Moves the cells of an area up (lines > 0) or down (lines < 0); the freed rows are
  // blanked with their colours kept.
  void scroll(Area area, int lines);
  void hideCursor();

  // The window's top-left corner on the screen.
  int top() const { return top_; }
  int left() const { return left_; }
  const ScreenDef& def() const { return def_; }

  // What the machine keeps for each input field.
  struct FieldState {
    int control = 0;  // index into def().controls
    bool visited = false;
    std::string shown;  // the field's contents on the screen (code page 437)
    int highlight = 0;  // menus: the item highlighted when the menu was last left
  };

 private:
  struct Value {
    std::string text;
    int64_t number = 0;
  };
  enum class Exit { Forward, Backward };
  struct Alert {
    Key from, to;
  };

  // Screen coordinates of a control's copy; the repeat group a control belongs to.
  const Repeat* repeatOf(const Control& c) const;
  int rowOf(const Control& c, int copy) const;
  int colOf(const Control& c, int copy) const;
  int copiesOf(size_t controlIndex) const;
  uint8_t computeAttribute(size_t controlIndex, int copy) const;
  uint8_t attributeOf(size_t controlIndex, int copy) const;
  uint8_t selectAttributeOf(size_t controlIndex, int copy) const;
  void drawOpening();
  void fillWindow(Area area, uint8_t attribute, bool blankChars);
  void drawControl(size_t controlIndex, int copy);
  void drawTextArea(size_t controlIndex, std::string_view textOfArea, uint8_t attribute);
  void putCells(int row, int col, std::string_view cp437, std::optional<uint8_t> attribute);
  void noteField(int row, int col, int width);
  FieldState& fieldOfControl(size_t controlIndex);

  Value& localValue(int index, int copy);
  const Value& localValue(int index, int copy) const;
  std::string readText(Var var, int copy) const;
  int64_t readNumber(Var var, int copy) const;
  void writeText(Var var, std::string_view v, int copy);
  void writeNumber(Var var, int64_t v, int copy);
  static int64_t readNumberFromText(std::string_view v);
  static std::optional<int64_t> dateOfText(const Control& c, std::string_view shown);
  std::string formattedValue(const Control& c, int copy) const;
  void storeField(FieldState& f);
  bool isAlert(Key k) const;
  Key readKey();
  void noteFieldWithoutKey();

  bool completesInPass(FieldState& f);
  void finishEntry(FieldState& f, std::string edited);
  Exit editEntry(FieldState& f);
  std::vector<size_t> menuItems(const FieldState& f) const;
  int highlightedItem(const FieldState& f) const;
  void chooseItem(const FieldState& f, int item);
  Exit editMenu(FieldState& f);
  Exit editPause(FieldState& f);
  Exit editPointBar(FieldState& f);
  Exit editTextArea(FieldState& f);
  int backTarget(int field) const;

  ProgramContext& ctx_;
  const ScreenDef& def_;
  int top_ = 1;
  int left_ = 1;
  CellScreen saved_;
  std::vector<int> groupOf_;                 // per control: its repeat group's index, or -1
  std::vector<std::vector<uint8_t>> normal_;  // per control and copy: its attribute
  std::vector<std::vector<Value>> locals_;
  std::vector<FieldState> fields_;
  std::vector<Alert> alerts_;
  int selected_ = 1;
  int completed_ = 0;
  Key lastKey_ = Key::None;
  int chosen_ = 0;
  bool pass_ = false;
  std::optional<int> rowsInUse_;
};

// Screen services outside any one field.
void beep(ProgramContext& ctx);
// Waits for a key and returns it.
Key ASK(ProgramContext& ctx);
// True when a key is waiting to be read.
bool keyWaiting(ProgramContext& ctx);
// Every key the screens read goes through here: the screen is shown first.
Key readUserKey(ProgramContext& ctx);

}  // namespace domira
