// SHOW_VAL: the valuables list, valuables in the order of VAL:VALUABLE_KEY with the total
// value of the whole file under the value column. A valuable with a blank description
// is not in the key, so it is never listed, yet its value is in the total.
#include "data/layouts.h"
#include "forms/forms.h"
#include "help/help_pages.h"
#include "forms/attachments_window.h"
#include "lists/browse_list.h"
#include "lists/list_screens.h"
#include "lists/registers.h"

namespace domira {

namespace {

constexpr int kPageRows = 15;
enum Local { Valuable, Location, Dop, Value, Bar, Total };

constexpr int kBand = colour::Blue;

const ScreenDef& valuablesScreen() {
  static const ScreenDef def = registerListScreen({
      .band = kBand,
      .texts = {{2, 32, "Valuables"}, {2, 42, "Inventory"},
                {4, 5, "ITEM DESCRIPTION"}, {4, 41, "LOCATION"}, {4, 63, "DOP"}, {4, 72, "VALUE"},
                {23, 6, "Press"}, {23, 12, "↑↓", true}, {23, 15, "to Point"},
                {23, 63, "Insert", true}, {23, 70, "to Add"},
                {24, 6, "Enter", true}, {24, 12, "to Select"}, {24, 35, "F1", true},
                {24, 38, "for Help"}, {24, 63, "Del", true}, {24, 67, "to Delete"}},
      .pageRows = kPageRows,
      .locals = {textLocal(35, kPageRows), textLocal(20, kPageRows), numberLocal(kPageRows),
                 numberLocal(kPageRows), numberLocal(), numberLocal()},
      .barLocal = Bar,
      .rowFields = {displayField(6, 5, Var::local(Valuable), stringPicture(35)),
                    displayField(6, 41, Var::local(Location), stringPicture(20)),
                    displayField(6, 62, Var::local(Dop), pictures::MonthYear),
                    displayField(6, 70, Var::local(Value), pictures::Value)},
      .totalLocal = Total,
  });
  return def;
}

const ListColumn kColumns[] = {
    {Valuable, VAL::VALUABLE}, {Location, VAL::LOCATION}, {Dop, VAL::DOP}, {Value, VAL::VALUE}};
const ListAlertKey kAlertKeys[] = {{Key::F1, GET_HELP1}, {Key::F4, SHOW_VALUABLE_ATTACHMENTS}};

}  // namespace

void SHOW_VAL(ProgramContext& ctx) {
  static const ScreenDef find = registerFindScreen(kBand, FileId::Valuable);
  static const ListDef def{.file = FileId::Valuable,
                           .screen = valuablesScreen(),
                           .findScreen = &find,
                           .columns = kColumns,
                           .barLocal = Bar,
                           .hasTotal = true,
                           .totalField = VAL::VALUE,
                           .totalLocal = Total,
                           .updateForm = GET_VALUABLE,
                           .alertKeys = kAlertKeys};
  runBrowseList(ctx, def);
}

}  // namespace domira
