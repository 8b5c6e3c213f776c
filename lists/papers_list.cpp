// SHOW_PAPERS: the important papers list, papers in the order of PAP:TITLE_KEY, 16 to a
// page and without a total. A paper with a blank title is not in the key and is never
// listed.
#include "data/layouts.h"
#include "forms/forms.h"
#include "help/help_pages.h"
#include "forms/attachments_window.h"
#include "lists/browse_list.h"
#include "lists/list_screens.h"
#include "lists/registers.h"

namespace domira {

namespace {

// Without a total the list may also use row 21, so 16 rows from row 6 end just above the divider
// on row 22. The row locals and the repeat group both take their size from here, since each row
// needs its own value.
constexpr int kPageRows = 16;
// Same order as .locals in the screen below; a new local needs its place in both.
enum Local { Title, Location, DateAcquired, Value, Bar };

constexpr int kBand = colour::Green;

// Kept for the whole run, as the list table refers to it. Giving no totalLocal drops the "Total"
// text and its field, and moves the stop fields from row 21 to row 24.
const ScreenDef& papersScreen() {
  static const ScreenDef def = registerListScreen({
      .band = kBand,
      .texts = {{2, 29, "Important Paper"}, {2, 45, "Inventory"},
                {4, 5, "ITEM DESCRIPTION"}, {4, 41, "LOCATION"}, {4, 64, "D/A"}, {4, 72, "VALUE"},
                {23, 6, "Press"}, {23, 12, "↑↓", true}, {23, 15, "to Point"},
                {23, 63, "Insert", true}, {23, 70, "to Add"},
                {24, 6, "Enter", true}, {24, 12, "to Select"}, {24, 36, "F1", true},
                {24, 39, "for Help"}, {24, 63, "Del", true}, {24, 67, "to Delete"}},
      .pageRows = kPageRows,
      .locals = {textLocal(35, kPageRows), textLocal(20, kPageRows), numberLocal(kPageRows),
                 numberLocal(kPageRows), numberLocal()},
      .barLocal = Bar,
      .rowFields = {displayField(6, 5, Var::local(Title), stringPicture(35)),
                    displayField(6, 41, Var::local(Location), stringPicture(20)),
                    displayField(6, 63, Var::local(DateAcquired), pictures::MonthYear),
                    displayField(6, 70, Var::local(Value), pictures::Value)},
      .totalLocal = std::nullopt,
  });
  return def;
}

// Each local must be of the field's kind: the first two are text, the date and the value are
// numbers shown through pictures.
const ListColumn kColumns[] = {
    {Title, PAP::TITLE}, {Location, PAP::LOCATION}, {DateAcquired, PAP::DATE_ACQUIRE}, {Value, PAP::VALUE}};
const ListAlertKey kAlertKeys[] = {{Key::F1, GET_HELP2}, {Key::F4, SHOW_PAPER_ATTACHMENTS}};

}  // namespace

// The tables are built on the first call and shared by later ones; only ctx differs from call to
// call.
void SHOW_PAPERS(ProgramContext& ctx) {
  static const ScreenDef find = registerFindScreen(kBand, FileId::Papers);
  // hasTotal keeps its default of false, which must agree with the screen: it has no local that
  // could show a sum.
  static const ListDef def{.file = FileId::Papers,
                           .screen = papersScreen(),
                           .findScreen = &find,
                           .columns = kColumns,
                           .barLocal = Bar,
                           .updateForm = GET_PAPERS,
                           .alertKeys = kAlertKeys};
  runBrowseList(ctx, def);
}

}  // namespace domira
