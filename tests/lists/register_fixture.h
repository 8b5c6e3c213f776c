// A program with its files open, records put in through the engine, and the screen as
// the user saw it when the program last waited for a key (the windows of procedures
// that are left when a script ends give back what they covered, so the screen after
// the run would show nothing of them).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/layouts.h"
#include "lists/list_def.h"
#include "pc/cell_screen.h"
#include "testing/test_context.h"

namespace domira::testing {

class Scenario {
 public:
  explicit Scenario(FileIo* io = nullptr);

  TestProgram t;
  CellScreen seen;                  // the screen at the last wait for a key
  std::vector<CellScreen> waits;    // the screen at every wait for a key, in turn

  uint32_t addItem(std::string_view item, std::string_view room = "KITCHEN", int64_t value = 0, int64_t dop = 0);
  uint32_t addRoom(std::string_view room);
  uint32_t addState(std::string_view state, std::string_view abbrev);
  // GET_ITEM set to add: a blank record, none current, ACTION add.
  void startItemAdd();

  void type(std::initializer_list<Key> keys) { t.console.type(keys); }
  void type(std::string_view text) { t.console.typeText(text); }
  // The wait at which the program will read the next key typed: a mark to look back at
  // after the run.
  size_t nextWait() const { return t.console.keysLeft(); }
  // Runs the procedure over the keys typed; true when it returned before they ran out.
  bool run(Procedure procedure) { return t.run(procedure); }

  // Cells of the screen as seen, code page 437, and with blanks trimmed at both ends.
  std::string cells(int row, int col, int width) const;
  std::string trimmedCells(int row, int col, int width) const;
  uint8_t attrAt(int row, int col) const { return seen.at(row, col).attr; }
  // Where a text first stands on the screen as seen; {0, 0} when it is not there.
  std::pair<int, int> find(std::string_view cp437) const;
  // Looks at the screen of wait n (from 0) instead of the last one.
  void lookAtWait(size_t n) { seen = waits.at(n); }

  // The home inventory list as seen: the item column of rows 6 to 20 down to the last
  // filled row, the row the bar stands on (0: none), the total.
  std::vector<std::string> itemsShown() const;
  int barRow() const;
  std::string totalShown() const { return cells(21, 67, 10); }

  // ITM:ITEM of every record in key order, read from the file.
  std::vector<std::string> itemsOnFile();
  // The first field of every record of a file, in key order.
  std::vector<std::string> firstFieldsOnFile(FileId file);

  int beeps() const { return t.console.beeps; }
};

std::string trimmed(std::string_view s);

// Household items named "ITEM 01", "ITEM 02" ..., which sort in the order of their numbers.
std::string itemName(int n);
std::vector<std::string> itemNames(int first, int last);
void addNumberedItems(Scenario& s, int count, int64_t value = 10);

}  // namespace domira::testing
