#include "services/stop_prompt.h"

#include "services/program_context.h"
#include "services/program_end.h"

namespace domira {

// A placeholder until the screen machine draws the real window.
void stopPrompt(ProgramContext& ctx, std::string_view) {
  for (;;) {
    ctx.console.show(ctx.screen);
    const Key k = ctx.console.readKey();
    if (k == Key::Esc || k == Key::CtrlEsc || k == Key::CtrlQ) throw ProgramQuit();
    if (k == Key::Enter || k == Key::CtrlEnter) return;
  }
}

}  // namespace domira
