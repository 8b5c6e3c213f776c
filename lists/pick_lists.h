// The pick lists of the lookup tables, opened with F1 from a form's lookup field
// (ACTION 4): Enter on a row chooses it, Ins, Ctrl-Enter and Del keep the table.
#pragma once

namespace domira {

class ProgramContext;

void FIND_ROOM(ProgramContext& ctx);   // ROOMS.DAT, for the item form
void SHOW_LOC(ProgramContext& ctx);    // LOCATION.DAT, for the paper form
void SHOW_TYPE(ProgramContext& ctx);   // PAPER_T.DAT, for the paper form
void SHOW_STATE(ProgramContext& ctx);  // STATE.DAT, for the address form

}  // namespace domira
