// The printer prompts: a small window that asks the user to ready the printer and
// prints on F10, then waits for another copy until Esc. GET_READY to GET_READY4 are
// opened from the report menu; GET_READY5 prints the label of the address in the
// buffer and is opened by the address list.
#pragma once

namespace domira {

class ProgramContext;

void GET_READY(ProgramContext& ctx);   // the home inventory
void GET_READY1(ProgramContext& ctx);  // the valuables inventory
void GET_READY2(ProgramContext& ctx);  // the important papers inventory
void GET_READY3(ProgramContext& ctx);  // the address list
void GET_READY4(ProgramContext& ctx);  // mailing labels for the whole address book
void GET_READY5(ProgramContext& ctx);  // the one label of the address in the buffer

}  // namespace domira
