// The keyboard loop of a window that waits at one pause field: a stop field, the pause
// field, a stop field (fields 1 to 3). The print prompts and the help pages run it:
//   - Ctrl-Esc leaves at once;
//   - Ctrl-Enter runs a completion pass, in which the pause completes without waiting,
//     so Ctrl-Enter leaves as Enter does;
//   - field 1 completed with Esc leaves (Esc or Up at the pause comes back to it);
//   - the pause completed with a key other than Enter beeps and waits again;
//   - field 3 (after Enter) sets ACTION to 0 and leaves;
//   - where `onF10` is given, F10 is alerted as well: the pause's cells are put back on the
//     terminal, `onF10` runs with ACTION kept around it, and the pause waits again.
#pragma once

#include <functional>

namespace domira {

class Screen;
class ProgramContext;

void runPauseLoop(ProgramContext& ctx, Screen& s, const std::function<void()>& onF10 = {});

}  // namespace domira
