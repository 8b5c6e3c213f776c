// SHOW_ITEMS: the home inventory list, items in the order of ITM:ITEM_KEY with the total
// value of the whole file under the value column.
#include "data/layouts.h"
#include "forms/forms.h"
#include "help/help_pages.h"
#include "forms/attachments_window.h"
#include "lists/browse_list.h"
#include "lists/list_screens.h"
#include "lists/registers.h"

namespace domira {

namespace {

// The numbers are positions in .locals below, so the two orders must stay the same: Item to Value
// hold 15 values each, one per row, while Bar and Total are single.
enum Local { Item, Room, Dop, Value, Bar, Total };

// Goes to both the list and its find window, so the two frames match.
constexpr int kBand = colour::Cyan;

// Built on the first call and kept, because ListDef holds the screen by reference. Fifteen rows
// from row 6 end on row 20, which leaves row 21 free for the total.
const ScreenDef& homeInventoryScreen() {
  static const ScreenDef def = registerListScreen({
      .band = kBand,
      .texts = {{2, 34, "Home Inventory"},
                {4, 5, "ITEM DESCRIPTION"}, {4, 43, "LOCATION"}, {4, 62, "DOP"}, {4, 72, "VALUE"},
                {23, 6, "Press"}, {23, 12, "↑↓", true}, {23, 15, "to Point"},
                {23, 62, "Insert", true}, {23, 69, "to Add"},
                {24, 6, "Enter", true}, {24, 12, "to Select"}, {24, 34, "F1", true},
                {24, 37, "for Help"}, {24, 62, "Del", true}, {24, 66, "to Delete"}},
      .pageRows = 15,
      .locals = {textLocal(35, 15), textLocal(15, 15), numberLocal(15), numberLocal(15), numberLocal(),
                 numberLocal()},
      .barLocal = Bar,
      .rowFields = {displayField(6, 5, Var::local(Item), stringPicture(35)),
                    displayField(6, 43, Var::local(Room), stringPicture(15)),
                    displayField(6, 61, Var::local(Dop), pictures::MonthYear),
                    displayField(6, 70, Var::local(Value), pictures::Value)},
      .totalLocal = Total,
  });
  return def;
}

// Pairs by local number, not by position on the screen: moving a column means changing its
// displayField and heading, not this table.
const ListColumn kColumns[] = {{Item, ITM::ITEM}, {Room, ITM::ROOM}, {Dop, ITM::DOP}, {Value, ITM::VALUE}};
const ListAlertKey kAlertKeys[] = {{Key::F1, GET_HELP}, {Key::F4, SHOW_ITEM_ATTACHMENTS}};

}  // namespace

void SHOW_ITEMS(ProgramContext& ctx) {
  // The table below keeps only a pointer to this screen, so it must be static like the table.
  static const ScreenDef find = registerFindScreen(kBand, FileId::Items);
  static const ListDef def{.file = FileId::Items,
                           .screen = homeInventoryScreen(),
                           .findScreen = &find,
                           .columns = kColumns,
                           .barLocal = Bar,
                           .hasTotal = true,
                           .totalField = ITM::VALUE,
                           .totalLocal = Total,
                           .updateForm = GET_ITEM,
                           .alertKeys = kAlertKeys};
  runBrowseList(ctx, def);
}

}  // namespace domira
