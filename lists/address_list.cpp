// SHOW_ADDRESS: the address book, addresses in the order of ADD:NAME_KEY (the last
// name), 16 to a page and without a total. F10 prints the mailing label of the address
// under the bar. An address with a blank last name is not in the key and is never listed.
#include "data/layouts.h"
#include "forms/forms.h"
#include "help/help_pages.h"
#include "lists/browse_list.h"
#include "lists/list_screens.h"
#include "lists/registers.h"
#include "reports/address_lines.h"
#include "reports/print_prompts.h"

namespace domira {

namespace {

constexpr int kPageRows = 16;
constexpr int kNameWidth = 30;
enum Local { Name, City, State, Phone, Bar };

// "ANN LEE": the first name without its trailing blanks, one blank, the last name, cut
// to the width of the column.
std::string fullName(const RecordBuffer& address) { return personName(address).substr(0, kNameWidth); }

constexpr int kBand = colour::Magenta;

const ScreenDef& addressScreen() {
  static const ScreenDef def = registerListScreen({
      .band = kBand,
      .texts = {{2, 33, "Address Database"},
                {4, 4, "NAME"}, {4, 35, "CITY"}, {4, 58, "STATE"}, {4, 68, "PHONE #"},
                {23, 6, "Press"}, {23, 12, "↑↓", true}, {23, 15, "to Point"},
                {23, 35, "F1", true}, {23, 38, "for Help"},
                {23, 63, "Insert", true}, {23, 70, "to Add"},
                {24, 6, "Enter", true}, {24, 12, "to Select"}, {24, 28, "F10", true},
                {24, 32, "to Print a"}, {24, 43, "Mailing Label", true},
                {24, 63, "Del", true}, {24, 67, "to Delete"}},
      .pageRows = kPageRows,
      .locals = {textLocal(kNameWidth, kPageRows), textLocal(22, kPageRows), textLocal(2, kPageRows),
                 numberLocal(kPageRows), numberLocal()},
      .barLocal = Bar,
      .barCol = 3,
      .barWidth = 76,
      .rowFields = {displayField(6, 4, Var::local(Name), stringPicture(kNameWidth)),
                    displayField(6, 35, Var::local(City), stringPicture(22)),
                    displayField(6, 60, Var::local(State), stringPicture(2)),
                    displayField(6, 65, Var::local(Phone), pictures::Phone)},
      .totalLocal = std::nullopt,
  });
  return def;
}

const ListColumn kColumns[] = {
    {Name, ADD::LAST_NAME, fullName}, {City, ADD::CITY}, {State, ADD::STATE}, {Phone, ADD::PHONE}};
const ListAlertKey kAlertKeys[] = {{Key::F1, GET_HELP3}, {Key::F10, GET_READY5}};

}  // namespace

void SHOW_ADDRESS(ProgramContext& ctx) {
  static const ScreenDef find = registerFindScreen(kBand, FileId::Address);
  static const ListDef def{.file = FileId::Address,
                           .screen = addressScreen(),
                           .findScreen = &find,
                           .columns = kColumns,
                           .barLocal = Bar,
                           .updateForm = GET_ADDRESS,
                           .alertKeys = kAlertKeys};
  runBrowseList(ctx, def);
}

}  // namespace domira
