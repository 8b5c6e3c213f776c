// Registers not built yet: their lists return at once, back to the main menu.
#include "lists/registers.h"

namespace domira {

void SHOW_VAL(ProgramContext&) {}
void SHOW_PAPERS(ProgramContext&) {}
void SHOW_ADDRESS(ProgramContext&) {}

}  // namespace domira
