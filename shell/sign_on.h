// The sign-on window, from which the user goes on to the main menu or leaves the program.
#pragma once

namespace domira {

class ProgramContext;

void SIGN_ON(ProgramContext& ctx);

}  // namespace domira
