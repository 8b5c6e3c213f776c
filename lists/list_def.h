// The parameters of one browse list. Every list of the system, the four registers and
// the four pick lists, is the one machine of browse_list.h run over a table like this.
//
// The screen declares the rows: a repeat group of one copy per row holding the point
// bar and the row's fields, each field showing a screen local (one value per copy). The
// table says which record field fills which local.
#pragma once

#include <span>
#include <string>

#include "data/fields.h"
#include "data/record_buffer.h"
#include "pc/keys.h"

namespace domira {

class ProgramContext;
struct ScreenDef;

// A procedure of the system: no parameters, no result.
using Procedure = void (*)(ProgramContext&);

// One column of the rows: the screen local it fills from a field of the record, or from
// a text built of several fields (the address list's "first last" name).
struct ListColumn {
  int local;
  FieldRef field;  // for a built column, only its file matters
  std::string (*build)(const RecordBuffer&) = nullptr;
};

// A key the list alerts beside Ctrl-Esc and Ctrl-Enter. When the loop ended at the bar,
// the bar's record is read first; the page is refreshed afterwards.
struct ListAlertKey {
  Key key;
  Procedure procedure;
};

struct ListDef {
  FileId file;
  const ScreenDef& screen;
  // The window Ctrl-F opens to find a record by the start of its key (list_screens.h);
  // every list of the system has one.
  const ScreenDef* findScreen = nullptr;
  std::span<const ListColumn> columns;
  int barLocal;  // the point bar's row variable
  // The field summed over the whole file and the local that shows the sum. A list
  // without a total has no totals pass, saved value or count pending.
  bool hasTotal = false;
  FieldRef totalField{};
  int totalLocal = 0;
  Procedure updateForm = nullptr;
  // F1 (help) first, then any others; pick lists alert none.
  std::span<const ListAlertKey> alertKeys{};
};

}  // namespace domira
