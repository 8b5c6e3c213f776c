// GET_VALUABLE: the valuable form over VALUABLE.DAT, with the insured choice as a menu
// of "YES" and "NO" and three lines of comments. No pick list, no check of its own.
#include "data/layouts.h"
#include "forms/attachments_window.h"
#include "forms/forms.h"
#include "forms/register_form_screen.h"
#include "forms/update_form.h"

namespace domira {

namespace {

// Built by the lambda on the first call and kept for the life of the program, so the reference
// handed out stays valid. The order of the vector sets the field numbers, which start at 2 for the
// data fields.
const ScreenDef& valuableScreen() {
  static const ScreenDef def = [] {
    std::vector<Control> fields{
        textEntry(6, 14, VAL::VALUABLE),                            // field 2
        numberEntry(7, 14, VAL::DOP, pictures::MonthYear),          // field 3
        numberEntry(8, 14, VAL::VALUE, pictures::Value, true),      // field 4
        textEntry(9, 14, VAL::SERIAL_NO, true),                     // field 5
    };
    // The menu comes back as several controls, yet they count as one field: LOCATION after it is
    // 7, however many choices there are.
    for (Control& c : choiceMenu(10, 14, VAL::INSURED, {{10, 19, "YES"}, {10, 23, "NO"}}))  // field 6
      fields.push_back(std::move(c));
    fields.push_back(textEntry(11, 14, VAL::LOCATION));  // field 7
    fields.push_back(memoArea(12, 14, FileId::Valuable));  // field 8
    // The fields are moved out here, so every control must be in the vector by now. Each label is
    // 10 characters from column 4, ending at 13, which is why the entries start at 14.
    return registerFormScreen({.rows = 16,
                               .cols = 51,
                               .title = {2, 19, "Update Valuables"},
                               .messageCol = 12,
                               .labels = {{6, 4, "VALUABLE :"},
                                          {7, 4, "DOP      :"},
                                          {8, 4, "VALUE    :"},
                                          {9, 4, "SERIAL NO:"},
                                          {10, 4, "INSURED  :"},
                                          {11, 4, "LOCATION :"},
                                          {12, 4, "COMMENTS :"}},
                               .dataFields = std::move(fields),
                               .writeRow = 12,
                               .writeCol = 49,
                               .saveHint = {15, 18, "Ctrl-Enter to Save"}});
  }();
  return def;
}

}  // namespace

void GET_VALUABLE(ProgramContext& ctx) {
  // The data fields end with the comments at 8, so these two numbers follow as 9 and 10; a data
  // field put in or taken out above shifts both. Nothing here changes between calls: one constant
  // definition serves all three actions, and what varies comes in through ctx.
  static const FormDef def{.file = FileId::Valuable,
                           .screen = valuableScreen(),
                           .writeField = 9,
                           .confirmField = 10,
                           .adding = "Adding to VALUABLE",
                           .changing = "Changing VALUABLE",
                           .deleting = "Deleting from VALUABLE",
                           .attachments = SHOW_VALUABLE_ATTACHMENTS};
  runUpdateForm(ctx, def);
}

}  // namespace domira
