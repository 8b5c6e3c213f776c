/*
 * Runs a menu screen by calling ACCEPT() until a key or `choose` ends it, and steers between the
 * fields by the last key and the completed field.
 */
#include "screens/menu_loop.h"

#include "screens/screen.h"

namespace domira {

void runMenuLoop(Screen& s, const std::function<bool(int chosenItem)>& choose,
                 const std::function<void()>& beforeEachAccept) {
  for (;;) {
    // Alerts are set afresh on each pass, so those that beforeEachAccept adds do not pile up.
    s.clearAlerts();
    s.alert(Key::CtrlEsc);
    s.alert(Key::CtrlEnter);
    if (beforeEachAccept) beforeEachAccept();  // which may alert keys of its own
    s.ACCEPT();
    if (s.lastKey() == Key::CtrlEsc) return;
    if (s.lastKey() == Key::CtrlEnter) {
      s.completeAll();
      continue;
    }
    switch (s.completedField()) {
      case 1:
        if (s.lastKey() == Key::Esc) return;
        break;
      case 2:
        if (s.lastKey() == Key::Esc)
          s.selectBefore();
        else
          s.selectAfter();
        break;
      case 3:
        if (!choose(s.chosenItem())) return;
        break;
    }
  }
}

}  // namespace domira
