// The update forms of the four lookup tables, reached from their pick lists: one small
// green window each, differing in title, labels and fields. GET_STATE alone refuses a
// state whose name and abbreviation another state already has.
#include <vector>

#include "data/layouts.h"
#include "forms/form_screens.h"
#include "forms/forms.h"
#include "forms/update_form.h"

namespace domira {

namespace {

// A title can be laid in pieces, end to end: "Update a " is 9 characters, so when it starts at
// column 7 the next piece starts at 16.
struct TitleText {
  int col;
  std::string_view utf8;
};

// The label always starts at column 4, and `col` places the entry right behind it: "Location:" is
// 9 characters, so its entry is at 13.
struct LookupField {
  int row;
  std::string_view label;
  int col;
  FieldRef field;
};

// The order of `fields` sets their numbers, from 2 up. Only rows 5 and 6 are free for them,
// between the message on row 4 and the hint on row 7.
struct LookupFormLayout {
  std::vector<TitleText> title;
  std::vector<LookupField> fields;
  int writeRow, writeCol;
};

// With n data fields the write field is n + 2 and the confirmation n + 3, and the caller's FormDef
// must say the same. Entry widths follow the field definitions.
ScreenDef lookupFormScreen(const LookupFormLayout& layout) {
  const Look white{.hue = attr(colour::White, colour::Green)};
  ScreenDef d;
  d.rows = 8;
  d.cols = 36;
  d.hue = attr(colour::White, colour::Green);
  addSingleFormFrame(d, Look{.hue = attr(colour::Black, colour::Green)});
  auto& c = d.controls;
  for (const TitleText& t : layout.title) c.push_back(text(2, t.col, t.utf8, white));
  c.push_back(stringField(4, 4, Var::message(), 30, Look{.hue = attr(colour::Yellow, colour::Green)}));
  c.push_back(stop(4, 34));  // field 1
  for (const LookupField& f : layout.fields) {
    c.push_back(text(f.row, 4, f.label, white));
    c.push_back(entry(f.row, f.col, Var::of(f.field), stringPicture(fieldDef(f.field).size), {.leftJustify = true},
                      attr(colour::Black, colour::LightGrey)));
  }
  c.push_back(stop(layout.writeRow, layout.writeCol));       // the write field
  c.push_back(pause(layout.writeRow, layout.writeCol, ""));  // the delete confirmation
  c.push_back(text(7, 10, "Ctrl-Enter to Save", Look{.hue = attr(colour::Yellow, colour::Black)}));
  return d;
}

}  // namespace

// The screen is static because `def` keeps a reference to it for later calls. One data field,
// number 2, puts the write field at 3 and the confirmation at 4.
void GET_ROOM(ProgramContext& ctx) {
  static const ScreenDef screen = lookupFormScreen({{{7, "Update a Room in the Home"}}, {{5, "Room:", 9, ROM::ROOM}}, 5, 24});
  static const FormDef def{.file = FileId::Rooms, .screen = screen, .writeField = 3, .confirmField = 4,
                           .adding = "Adding to ROOMS", .changing = "Changing ROOMS", .deleting = "Deleting from ROOMS"};
  runUpdateForm(ctx, def);
}

// No check runs as the location is typed; an error the file reports on writing keeps the form open
// with the entry in place.
void GET_LOC(ProgramContext& ctx) {
  static const ScreenDef screen = lookupFormScreen(
      {{{7, "Update a "}, {16, "Paper Location"}}, {{5, "Location:", 13, LOC::LOCATION}}, 5, 33});
  static const FormDef def{.file = FileId::Location, .screen = screen, .writeField = 3, .confirmField = 4,
                           .adding = "Adding to LOCATION", .changing = "Changing LOCATION",
                           .deleting = "Deleting from LOCATION"};
  runUpdateForm(ctx, def);
}

// The three operation texts are seen only in the stop prompt, after a file error other than a
// duplicate key.
void GET_TYPE(ProgramContext& ctx) {
  static const ScreenDef screen = lookupFormScreen(
      {{{8, "Update a "}, {17, "Type of Paper"}}, {{5, "Paper Type:", 15, PAT::TYPE_PAPER}}, 5, 35});
  static const FormDef def{.file = FileId::PaperType, .screen = screen, .writeField = 3, .confirmField = 4,
                           .adding = "Adding to PAPER_T", .changing = "Changing PAPER_T",
                           .deleting = "Deleting from PAPER_T"};
  runUpdateForm(ctx, def);
}

void GET_STATE(ProgramContext& ctx) {
  static const ScreenDef screen = lookupFormScreen(
      {{{12, "Update a "}, {21, "State"}}, {{5, "State   :", 13, STA::STATE}, {6, "Abbrev. :", 13, STA::ABBREV}}, 6, 15});
  // Placed on field 3, the last one, so that name and abbreviation are both entered before the
  // file looks for a duplicate. The Unique test does not read `subject`, hence the empty one. The
  // message has to fit the 30-character line; this one takes 23. The array is static because `def`
  // holds a span over it.
  static const FormCheck checks[] = {{3, FormCheck::Test::Unique, {}, "CREATES DUPLICATE ENTRY"}};
  // The second data field moves the write field to 4 and the confirmation to 5.
  static const FormDef def{.file = FileId::State, .screen = screen, .writeField = 4, .confirmField = 5,
                           .checks = checks, .adding = "Adding to STATE", .changing = "Changing STATE",
                           .deleting = "Deleting from STATE"};
  runUpdateForm(ctx, def);
}

}  // namespace domira
