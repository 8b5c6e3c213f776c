/*
 * Turns a layout table into a complete form screen and supplies the controls that go into it. A
 * form first makes its data controls with the helpers, then passes them in the layout to
 * registerFormScreen, which sets them between the message stop and the write field. That order
 * gives the fields the numbers the form's FormDef refers to.
 */
#include "forms/register_form_screen.h"

#include "data/layouts.h"
#include "forms/form_screens.h"

namespace domira {

namespace {

constexpr uint8_t kFormHue = attr(colour::Yellow, colour::Red);
constexpr Look kFieldLook{.hue = attr(colour::White, colour::Red)};
constexpr uint8_t kEditing = attr(colour::Red, colour::LightGrey);
// Must equal the width to which update_form.cpp pads and centres the message.
constexpr int kMessageWidth = 30;

}  // namespace

ScreenDef registerFormScreen(const RegisterFormLayout& layout) {
  ScreenDef d;
  d.rows = layout.rows;
  d.cols = layout.cols;
  d.hue = kFormHue;
  addDoubleFormFrame(d);
  auto& c = d.controls;
  c.push_back(text(layout.title.row, layout.title.col, layout.title.utf8));
  for (const FormLabel& label : layout.labels) c.push_back(text(label.row, label.col, label.utf8));
  c.push_back(text(layout.saveHint.row, layout.saveHint.col, layout.saveHint.utf8,
                   Look{.hue = attr(colour::Yellow, colour::Black)}));
  c.push_back(stringField(4, layout.messageCol, Var::message(), kMessageWidth));
  // With messageCol 13 the stop lands on column 43.
  c.push_back(stop(4, layout.messageCol + kMessageWidth));  // field 1
  for (const Control& field : layout.dataFields) c.push_back(field);
  // Both controls share one place and are told apart by number alone: the write field comes first,
  // the confirmation directly after it.
  c.push_back(stop(layout.writeRow, layout.writeCol));       // write
  c.push_back(pause(layout.writeRow, layout.writeCol, ""));  // delete confirmation
  return d;
}

Control textEntry(int row, int col, FieldRef field, bool insertMode) {
  return entry(row, col, Var::of(field), stringPicture(fieldDef(field).size),
               {.leftJustify = true, .insertMode = insertMode}, kEditing, kFieldLook);
}

Control numberEntry(int row, int col, FieldRef field, Picture picture, bool insertMode) {
  return entry(row, col, Var::of(field), picture, {.insertMode = insertMode}, kEditing, kFieldLook);
}

// The menu control, which holds the record's field, comes first and its items follow in the given
// order.
std::vector<Control> choiceMenu(int row, int col, FieldRef field, const std::vector<FormLabel>& items) {
  std::vector<Control> controls{menu(row, col, Var::of(field))};
  for (const FormLabel& item : items) controls.push_back(menuItem(item.row, item.col, item.utf8, kEditing, kFieldLook));
  return controls;
}

// Bound to the file's memo, so it takes no FieldRef.
Control memoArea(int row, int col, FileId file) {
  return textArea(row, col, Var::memoOf(file), kMemoLines, kMemoLineWidth, kEditing, kFieldLook);
}

}  // namespace domira
