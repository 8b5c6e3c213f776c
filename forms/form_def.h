// The parameters of one update form. All eight forms of the system are the one machine
// of update_form.h run over a table like this.
//
// A form's fields are numbered as its screen declares them: field 1 a stop field at the
// end of the message line, then the data fields, then the write field (a stop field)
// and the delete confirmation (a pause with an empty prompt).
#pragma once

#include <span>
#include <string_view>

#include "data/fields.h"
#include "lists/list_def.h"

namespace domira {

struct ScreenDef;

// F1 in `field` opens `pickList` at the typed value; a choice copies the lookup
// record's field back into the form's.
struct FormPickList {
  int field;
  FieldRef formField;
  FieldRef lookupField;
  Procedure pickList;
};

// A check made when `field` is completed, also during a completion pass. A failure
// beeps and selects the field again; a failure with a message also shows it.
struct FormCheck {
  enum class Test {
    Rule,      // `subject` keeps its rule of data/field_rules.h
    Unique,    // no other record of the file may hold the buffer's key value
  };
  int field;
  Test test;
  FieldRef subject{};
  std::string_view message{};
};

struct FormDef {
  FileId file;
  const ScreenDef& screen;
  int writeField;
  int confirmField;
  std::span<const FormPickList> pickLists{};
  std::span<const FormCheck> checks{};
  // The stop prompt's operation texts for ACTION 1, 2 and 3.
  std::string_view adding, changing, deleting;
  // F4 opens the Attachments window of the record being changed or deleted (none: F4 is
  // not taken).
  Procedure attachments = nullptr;
};

}  // namespace domira
