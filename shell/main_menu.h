// The main menu: the title block, the "COMPLIMENTS OF:" block with the four display
// slots, and the five buttons that open the registers and the report menu.
#pragma once

namespace domira {

class ProgramContext;

void MAIN(ProgramContext& ctx);

}  // namespace domira
