// The update forms of the registers and the lookup tables.
#pragma once

namespace domira {

class ProgramContext;

void GET_ITEM(ProgramContext& ctx);      // ITEMS.DAT
void GET_VALUABLE(ProgramContext& ctx);  // VALUABLE.DAT
void GET_PAPERS(ProgramContext& ctx);    // PAPERS.DAT
void GET_ADDRESS(ProgramContext& ctx);   // ADDRESS.DAT

void GET_ROOM(ProgramContext& ctx);   // ROOMS.DAT
void GET_LOC(ProgramContext& ctx);    // LOCATION.DAT
void GET_TYPE(ProgramContext& ctx);   // PAPER_T.DAT
void GET_STATE(ProgramContext& ctx);  // STATE.DAT

}  // namespace domira
