// GET_PAPERS: the important paper form over PAPERS.DAT. The location and the type of
// paper may be typed freely or taken from their pick lists with F1; neither is checked.
#include "data/layouts.h"
#include "forms/attachments_window.h"
#include "forms/forms.h"
#include "forms/register_form_screen.h"
#include "forms/update_form.h"
#include "lists/pick_lists.h"

namespace domira {

namespace {

// The seven data controls take fields 2 to 8 in the order listed, the memo counting as one. The
// memo's 3 lines of 35 cover rows 12 to 14 and columns 17 to 51, which leaves column 52 for the
// write field and row 15 for the hint.
const ScreenDef& paperScreen() {
  static const ScreenDef def = registerFormScreen({
      .rows = 16,
      .cols = 54,
      .title = {2, 22, "Update Papers"},
      .messageCol = 13,
      .labels = {{6, 4, "TITLE       :"},
                 {7, 4, "LOCATION    :"},
                 {7, 40, "F1 For List"},
                 {8, 4, "TYPE PAPER  :"},
                 {8, 40, "F1 For List"},
                 {9, 4, "VALUE       :"},
                 {10, 4, "DATE ACQUIRE:"},
                 {11, 4, "PAPER ID    :"},
                 {12, 4, "COMMENTS    :"}},
      .dataFields = {textEntry(6, 17, PAP::TITLE),                               // field 2
                     textEntry(7, 17, PAP::LOCATION),                            // field 3
                     textEntry(8, 17, PAP::TYPE_PAPER),                          // field 4
                     numberEntry(9, 17, PAP::VALUE, pictures::Value, true),      // field 5
                     numberEntry(10, 17, PAP::DATE_ACQUIRE, pictures::MonthYear),  // field 6
                     textEntry(11, 17, PAP::PAPER_ID),                           // field 7
                     memoArea(12, 17, FileId::Papers)},                          // field 8
      .writeRow = 12,
      .writeCol = 52,
      .saveHint = {15, 19, "Ctrl-Enter to Save"},
  });
  return def;
}

// The typed text is used to position the list; leaving without a choice keeps that text and
// returns to the field. F1 in a field that has no row here opens nothing.
const FormPickList kPickLists[] = {{3, PAP::LOCATION, LOC::LOCATION, SHOW_LOC},
                                   {4, PAP::TYPE_PAPER, PAT::TYPE_PAPER, SHOW_TYPE}};

}  // namespace

// ACTION must be Add, Change or Delete on entry, as any other value makes the write step return
// without touching the file. It becomes Done only once the file reports no error. The numbers 9
// and 10 follow from the seven data controls.
void GET_PAPERS(ProgramContext& ctx) {
  static const FormDef def{.file = FileId::Papers,
                           .screen = paperScreen(),
                           .writeField = 9,
                           .confirmField = 10,
                           .pickLists = kPickLists,
                           .adding = "Adding to PAPERS",
                           .changing = "Changing PAPERS",
                           .deleting = "Deleting from PAPERS",
                           .attachments = SHOW_PAPER_ATTACHMENTS};
  runUpdateForm(ctx, def);
}

}  // namespace domira
