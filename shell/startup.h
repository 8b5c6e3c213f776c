// The start of the program: DOMIRA clears the screen, has the eight data files opened
// (created when missing, their key files rebuilt when they must be) and runs the sign-on
// window; its return ends the program.
#pragma once

#include "data/fields.h"

namespace domira {

class ProgramContext;

void DOMIRA(ProgramContext& ctx);
void G_OPENFILES(ProgramContext& ctx);
void G_OPENFILES2(ProgramContext& ctx, FileId file);

}  // namespace domira
