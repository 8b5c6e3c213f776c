// The screens of the lists, built from their few differences: the four register lists
// share one full-screen frame in their band colour, the four pick lists one small
// window. Each builder returns a ScreenDef whose rows are a repeat group holding the
// point bar and the row fields.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "screens/screen_def.h"

namespace domira {

// A text on a list's frame: white on the band, or yellow for a key name.
struct FrameText {
  int row;
  int col;
  std::string_view utf8;
  bool keyName = false;
};

struct RegisterListLayout {
  int band;  // the colour of the frame band
  std::vector<FrameText> texts;  // titles, column headings, key hints
  int pageRows;
  std::vector<LocalDef> locals;
  int barLocal;
  int barCol = 4;
  int barWidth = 74;
  std::vector<Control> rowFields;  // the first row's fields; the group repeats them
  std::optional<int> totalLocal;   // "Total" and the sum under the value column
};

// Full screen, black on light grey, the double box with dividers on rows 3 and 22.
// Fields 1 and 2 are stop fields, field 3 the point bar on rows 6 onwards.
ScreenDef registerListScreen(const RegisterListLayout& layout);

struct PickListLayout {
  int cols;  // 31 or 30
  FrameText title;
  int barCol;
  int barWidth;
  std::vector<LocalDef> locals;
  int barLocal;
  std::vector<Control> rowFields;
  int delCol, insCol;  // row 19: "Del to Delete", "Ins to Add"
};

// A window of 21 rows, black on cyan, placed beside the calling form's field; 13 rows
// from row 4. Fields 1 and 2 are stop fields, field 3 the point bar.
ScreenDef pickListScreen(const PickListLayout& layout);

// The find window of a list (Ctrl-F): a small box placed beside the point bar, with a
// one-line field as wide as the first component of the file's key and the hint "Enter
// to Find  Esc to Close". Field 1 is a stop field, field 2 the find field, which edits
// local kFindTextLocal.
inline constexpr int kFindTextLocal = 0;
inline constexpr int kFindField = 2;
// In a register list's colours: the frame in its band, the field in the list area's
// colours and lit like the bar.
ScreenDef registerFindScreen(int band, FileId file);
// In the pick lists' colours.
ScreenDef pickFindScreen(FileId file);

}  // namespace domira
