// The stop prompt: the window "Program Stop" with the message in single quotes and
// "Press Esc to quit program, Enter to continue". Esc, Ctrl-Esc and Ctrl-Q end the
// program (ProgramQuit); Enter and Ctrl-Enter return to the caller.
#pragma once

#include <string_view>

namespace domira {

class ProgramContext;

void stopPrompt(ProgramContext& ctx, std::string_view message);

}  // namespace domira
