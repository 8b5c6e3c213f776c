// The update-form machine: adds, changes or deletes one record of a file through its
// form. The caller sets ACTION (1 add, 2 change, 3 delete) and prepares the record
// buffer; the form writes the record itself and returns ACTION 0 when it did, or ACTION
// unchanged when the user left it. MESSAGE is the form's message line.
#pragma once

#include "forms/form_def.h"

namespace domira {

void runUpdateForm(ProgramContext& ctx, const FormDef& def);

}  // namespace domira
