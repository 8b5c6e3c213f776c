// GET_ADDRESS: the address form over ADDRESS.DAT. The state may be typed or taken from
// the state list with F1, which gives the state's two-letter abbreviation; the postal
// code, telephone number and birth date are entered through their pictures.
#include "data/layouts.h"
#include "forms/forms.h"
#include "forms/register_form_screen.h"
#include "forms/update_form.h"
#include "lists/pick_lists.h"

namespace domira {

namespace {

const ScreenDef& addressScreen() {
  static const ScreenDef def = registerFormScreen({
      .rows = 17,
      .cols = 49,
      .title = {2, 17, "Update Addresses"},
      .messageCol = 10,
      .labels = {{5, 4, "FIRST  :"},
                 {6, 4, "LAST   :"},
                 {7, 4, "SPOUSE :"},
                 {8, 4, "STREET :"},
                 {9, 4, "CITY   :"},
                 {10, 4, "STATE  :"},
                 {10, 15, "F1 for List     ZIP :"},
                 {11, 4, "PHONE  :"},
                 {12, 4, "BIRTH DATE :"},
                 {13, 4, "NOTES  :"}},
      // The first name comes first on the screen, although the record keeps the last
      // name first.
      .dataFields = {textEntry(5, 12, ADD::FIRST_NAME),                               // field 2
                     textEntry(6, 12, ADD::LAST_NAME),                                // field 3
                     textEntry(7, 12, ADD::SPOUSE),                                   // field 4
                     textEntry(8, 12, ADD::STREET),                                   // field 5
                     textEntry(9, 12, ADD::CITY),                                     // field 6
                     textEntry(10, 12, ADD::STATE),                                   // field 7
                     numberEntry(10, 36, ADD::ZIP, pictures::Zip),                    // field 8
                     numberEntry(11, 12, ADD::PHONE, pictures::Phone),                // field 9
                     numberEntry(12, 16, ADD::BIRTH_DATE, pictures::BirthDate, true),  // field 10
                     memoArea(13, 12, FileId::Address)},                              // field 11
      .writeRow = 13,
      .writeCol = 47,
      .saveHint = {16, 17, "Ctrl-Enter to Save"},
  });
  return def;
}

const FormPickList kPickLists[] = {{7, ADD::STATE, STA::ABBREV, SHOW_STATE}};

}  // namespace

void GET_ADDRESS(ProgramContext& ctx) {
  static const FormDef def{.file = FileId::Address,
                           .screen = addressScreen(),
                           .writeField = 12,
                           .confirmField = 13,
                           .pickLists = kPickLists,
                           .adding = "Adding to ADDRESS",
                           .changing = "Changing ADDRESS",
                           .deleting = "Deleting from ADDRESS"};
  runUpdateForm(ctx, def);
}

}  // namespace domira
