#include "screens/pause_loop.h"

#include "context/program_context.h"
#include "screens/screen.h"

namespace domira {

namespace {
constexpr int kStopBefore = 1;
constexpr int kPause = 2;
constexpr int kStopAfter = 3;
}  // namespace

void runPauseLoop(ProgramContext& ctx, Screen& s, const std::function<void()>& onF10) {
  for (;;) {
    s.clearAlerts();
    s.alert(Key::CtrlEnter);
    s.alert(Key::CtrlEsc);
    if (onF10) s.alert(Key::F10);
    s.ACCEPT();
    const Key key = s.lastKey();
    if (key == Key::F10 && onF10) {
      s.copyFieldToVariable(s.completedField());
      // The pause text is already gone from the cells; the user sees that too while the
      // work runs, not only at the next wait.
      ctx.console.show(ctx.screen);
      const int16_t savedAction = ctx.ACTION;
      onF10();
      ctx.ACTION = savedAction;
      s.selectCompleted();
      continue;
    }
    if (key == Key::CtrlEsc) return;
    if (key == Key::CtrlEnter) {
      s.completeAll();
      continue;
    }
    switch (s.completedField()) {
      case kStopBefore:
        if (key == Key::Esc) return;
        break;
      case kPause:
        // Key::None is the key of a completion pass, which goes on to the last field.
        if (key != Key::Enter && key != Key::None) {
          beep(ctx);
          s.select(kPause);
        }
        break;
      case kStopAfter:
        ctx.ACTION = action::Done;
        return;
    }
  }
}

}  // namespace domira
