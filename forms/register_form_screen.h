// The screen shared by the valuable, paper and address forms: a yellow-on-red window in
// a double frame with the title on row 2, the message line on row 4 ending in field 1,
// the labelled data fields, then the write field and the delete confirmation at one
// place, and the "Ctrl-Enter to Save" hint. Data fields are white on red and red on
// light grey while edited.
#pragma once

#include <string_view>
#include <vector>

#include "data/fields.h"
#include "screens/screen_def.h"

namespace domira {

struct FormLabel {
  int row;
  int col;
  std::string_view utf8;
};

struct RegisterFormLayout {
  int rows, cols;
  FormLabel title;
  int messageCol;  // field 1 follows the 30 characters of the message
  std::vector<FormLabel> labels;
  std::vector<Control> dataFields;  // fields 2 onwards, in order
  int writeRow, writeCol;
  FormLabel saveHint;
};

ScreenDef registerFormScreen(const RegisterFormLayout& layout);

// A string field of the record at its own width, leading blanks dropped.
Control textEntry(int row, int col, FieldRef field, bool insertMode = false);
// A number field shown and entered through a picture.
Control numberEntry(int row, int col, FieldRef field, Picture picture, bool insertMode = false);
// A menu of fixed choices over a string field.
std::vector<Control> choiceMenu(int row, int col, FieldRef field, const std::vector<FormLabel>& items);
// A memo as 3 lines of 35.
Control memoArea(int row, int col, FileId file);

}  // namespace domira
