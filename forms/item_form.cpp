// GET_ITEM: the household item form over ITEMS.DAT. The room is taken from the room
// pick list with F1 (or typed): every item is in a room (data/field_rules.h).
#include "data/layouts.h"
#include "forms/form_screens.h"
#include "forms/attachments_window.h"
#include "forms/forms.h"
#include "forms/update_form.h"
#include "lists/pick_lists.h"

namespace domira {

namespace {

// Built once, on the first call, and kept for the program's life, because FormDef holds only a
// reference to it. Entries, stops and the pause are numbered in the order they are pushed; texts
// and the message string take no number. A new entry shifts every later number, so the pick list,
// the check, writeField and confirmField below must be changed with it.
const ScreenDef& itemScreen() {
  static const ScreenDef def = [] {
    const Look yellow{.hue = attr(colour::Yellow, colour::Red)};
    const auto editing = attr(colour::Red, colour::LightGrey);
    const EntryOptions justified{.leftJustify = true};
    ScreenDef d;
    d.rows = 13;
    d.cols = 48;
    d.hue = attr(colour::White, colour::Red);
    addDoubleFormFrame(d, yellow);
    auto& c = d.controls;
    c.push_back(text(2, 12, "Update ", yellow));
    c.push_back(text(2, 19, "Household", yellow));
    c.push_back(text(2, 29, "In", yellow));
    c.push_back(text(2, 31, "ventory  ", yellow));
    c.push_back(stringField(4, 10, Var::message(), 30, yellow));
    // The message starts at column 10 and is 30 wide, so the stop stands just after it, at 40. Esc
    // here leaves the form, and a deletion jumps from here to field 9.
    c.push_back(stop(4, 40));  // field 1
    c.push_back(text(6, 4, "ROOM", yellow));
    c.push_back(text(6, 8, "  :", yellow));
    c.push_back(entry(6, 11, Var::of(ITM::ROOM), stringPicture(15), justified, editing));  // field 2
    c.push_back(text(6, 34, "F1 For List", yellow));
    c.push_back(text(7, 4, "ITEM", yellow));
    c.push_back(text(7, 8, "  :", yellow));
    c.push_back(entry(7, 11, Var::of(ITM::ITEM), stringPicture(35), justified, editing));  // field 3
    c.push_back(text(8, 4, "VALUE", yellow));
    c.push_back(text(8, 9, " :", yellow));
    c.push_back(entry(8, 11, Var::of(ITM::VALUE), pictures::Value, {.insertMode = true}, editing));  // field 4
    c.push_back(text(9, 4, "MODEL :", yellow));
    c.push_back(entry(9, 11, Var::of(ITM::MODEL_NO), stringPicture(12), justified, editing));  // field 5
    c.push_back(text(10, 4, "SER NO", yellow));
    c.push_back(text(10, 10, ":", yellow));
    c.push_back(entry(10, 11, Var::of(ITM::SER_NO), stringPicture(30), {.leftJustify = true, .insertMode = true},
                      editing));  // field 6
    c.push_back(text(11, 4, "DOP   :", yellow));
    c.push_back(entry(11, 11, Var::of(ITM::DOP), pictures::MonthYear, {}, editing));  // field 7
    c.push_back(stop(11, 16));       // field 8: write
    // Enter here selects field 8, where the removal is carried out.
    c.push_back(pause(11, 16, ""));  // field 9: delete confirmation
    c.push_back(text(12, 16, "Ctrl-Enter to Save", Look{.hue = attr(colour::Yellow, colour::Black)}));
    return d;
  }();
  return def;
}

// A chosen room goes on to the check below; leaving the list without a choice returns to field 2
// first.
const FormPickList kPickLists[] = {{2, ITM::ROOM, ROM::ROOM, FIND_ROOM}};
// With no message given, a failure only beeps and selects field 2 again. The subject must have a
// rule, since passesChecks dereferences what ruleOf returns.
const FormCheck kChecks[] = {{2, FormCheck::Test::Rule, ITM::ROOM}};

}  // namespace

// F4 is offered only while the file has a current record and ACTION is not Add. Pressed on field
// 8, it resumes at field 7 instead of going on to the write.
void GET_ITEM(ProgramContext& ctx) {
  static const FormDef def{.file = FileId::Items,
                           .screen = itemScreen(),
                           .writeField = 8,
                           .confirmField = 9,
                           .pickLists = kPickLists,
                           .checks = kChecks,
                           .adding = "Adding to ITEMS",
                           .changing = "Changing ITEMS",
                           .deleting = "Deleting from ITEMS",
                           .attachments = SHOW_ITEM_ATTACHMENTS};
  runUpdateForm(ctx, def);
}

}  // namespace domira
