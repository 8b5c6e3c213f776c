// The browse lists of the four registers, called by the main menu.
#pragma once

namespace domira {

class ProgramContext;

void SHOW_ITEMS(ProgramContext& ctx);    // home inventory
void SHOW_VAL(ProgramContext& ctx);      // valuables
void SHOW_PAPERS(ProgramContext& ctx);   // important papers
void SHOW_ADDRESS(ProgramContext& ctx);  // address book

}  // namespace domira
