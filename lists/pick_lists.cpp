// The four pick lists: the list machine over a lookup file, without total or help, in
// a small cyan window beside the form field that opened it.
#include "lists/pick_lists.h"

#include "data/layouts.h"
#include "forms/forms.h"
#include "lists/browse_list.h"
#include "lists/list_screens.h"

namespace domira {

namespace {

// Must equal the 13 copies that pickListScreen sets for its repeat group, rows 4 to 16. It sizes
// the row locals only, so changing it alone does not change the page.
constexpr int kRows = 13;

// One text column of the rows, read from the local of the same number.
Control rowText(int col, int local, int width) { return displayField(4, col, Var::local(local), stringPicture(width)); }

}  // namespace

// Screen, columns, find window and table are static because the table refers to the other three
// instead of holding them; they are built once, on the first call.
void FIND_ROOM(ProgramContext& ctx) {
  // Declared inside the function so that each pick list can number its own locals and reuse the
  // name Bar. The order is that of .locals.
  enum Local { Room, Bar };
  // The bar is one column wider than the text at each end: columns 8 to 24 around a room in
  // columns 9 to 23.
  static const ScreenDef screen = pickListScreen({.cols = 31,
                                                   .title = {2, 8, "Rooms in the Home"},
                                                   .barCol = 8,
                                                   .barWidth = 17,
                                                   .locals = {textLocal(15, kRows), numberLocal()},
                                                   .barLocal = Bar,
                                                   .rowFields = {rowText(9, Room, 15)},
                                                   .delCol = 4,
                                                   .insCol = 19});
  // A static array, since the table's span only points at it.
  static const ListColumn columns[] = {{Room, ROM::ROOM}};
  static const ScreenDef find = pickFindScreen(FileId::Rooms);
  // The total and alert key members keep their defaults, no total and no keys. GET_ROOM is the
  // form through which the list keeps its records.
  static const ListDef def{.file = FileId::Rooms,
                           .screen = screen,
                           .findScreen = &find,
                           .columns = columns,
                           .barLocal = Bar,
                           .updateForm = GET_ROOM};
  runBrowseList(ctx, def);
}

// Same build as FIND_ROOM in a window one column narrower, with a longer field: 20 characters in
// columns 6 to 25, the bar in 5 to 26.
void SHOW_LOC(ProgramContext& ctx) {
  enum Local { Location, Bar };
  static const ScreenDef screen = pickListScreen({.cols = 30,
                                                   .title = {2, 9, "Paper Location"},
                                                   .barCol = 5,
                                                   .barWidth = 22,
                                                   .locals = {textLocal(20, kRows), numberLocal()},
                                                   .barLocal = Bar,
                                                   .rowFields = {rowText(6, Location, 20)},
                                                   .delCol = 4,
                                                   .insCol = 18});
  static const ListColumn columns[] = {{Location, LOC::LOCATION}};
  // Reads the width of the key's first component from the file's definition, so the window follows
  // the key and not the width given to rowText.
  static const ScreenDef find = pickFindScreen(FileId::Location);
  static const ListDef def{.file = FileId::Location,
                           .screen = screen,
                           .findScreen = &find,
                           .columns = columns,
                           .barLocal = Bar,
                           .updateForm = GET_LOC};
  runBrowseList(ctx, def);
}

// Differs from SHOW_LOC in file, form and texts, and in the hints: "Del" starts at column 3 and
// "Ins" at 19, where "to Add" ends at column 28, inside the right side at 30.
void SHOW_TYPE(ProgramContext& ctx) {
  enum Local { Type, Bar };
  static const ScreenDef screen = pickListScreen({.cols = 30,
                                                   .title = {2, 9, "Type of Paper"},
                                                   .barCol = 5,
                                                   .barWidth = 22,
                                                   .locals = {textLocal(20, kRows), numberLocal()},
                                                   .barLocal = Bar,
                                                   .rowFields = {rowText(6, Type, 20)},
                                                   .delCol = 3,
                                                   .insCol = 19});
  static const ListColumn columns[] = {{Type, PAT::TYPE_PAPER}};
  static const ScreenDef find = pickFindScreen(FileId::PaperType);
  static const ListDef def{.file = FileId::PaperType,
                           .screen = screen,
                           .findScreen = &find,
                           .columns = columns,
                           .barLocal = Bar,
                           .updateForm = GET_TYPE};
  runBrowseList(ctx, def);
}

// The one pick list with two columns, so its repeat group has 3 members: the bar and two fields.
void SHOW_STATE(ProgramContext& ctx) {
  enum Local { State, Abbrev, Bar };
  // One bar lights both fields: it covers columns 4 to 27, the name takes 5 to 22 and the
  // abbreviation 25 and 26.
  static const ScreenDef screen =
      pickListScreen({.cols = 30,
                      .title = {2, 8, "State Identifier"},
                      .barCol = 4,
                      .barWidth = 24,
                      .locals = {textLocal(18, kRows), textLocal(2, kRows), numberLocal()},
                      .barLocal = Bar,
                      .rowFields = {rowText(5, State, 18), rowText(25, Abbrev, 2)},
                      .delCol = 4,
                      .insCol = 18});
  // Both columns come from the same record. Their order here does not decide the order of the rows
  // or what the find window searches; the file's key does.
  static const ListColumn columns[] = {{State, STA::STATE}, {Abbrev, STA::ABBREV}};
  static const ScreenDef find = pickFindScreen(FileId::State);
  static const ListDef def{.file = FileId::State,
                           .screen = screen,
                           .findScreen = &find,
                           .columns = columns,
                           .barLocal = Bar,
                           .updateForm = GET_STATE};
  runBrowseList(ctx, def);
}

}  // namespace domira
