// The help pages of the four registers, called by F1 in their lists.
#pragma once

namespace domira {

class ProgramContext;

void GET_HELP(ProgramContext& ctx);   // home inventory
void GET_HELP1(ProgramContext& ctx);  // valuables
void GET_HELP2(ProgramContext& ctx);  // important papers
void GET_HELP3(ProgramContext& ctx);  // addresses

}  // namespace domira
