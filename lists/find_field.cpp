// Finding a record in a list: Ctrl-F at the bar opens the list's find window over the
// list; the user types the start of the list's key and Enter puts the first record at
// or after it on the first row under the bar, as a pick list opens at a typed value.
#include <optional>
#include <string>

#include "lists/browse_list.h"
#include "lists/list_screens.h"
#include "screens/screen.h"
#include "context/program_context.h"

namespace domira {

namespace {

// Runs the find window; the text typed, or nothing when the user closed the window.
std::optional<std::string> askFindText(ProgramContext& ctx, const ScreenDef& def) {
  Screen screen(ctx, def);
  screen.hideCursor();
  for (;;) {
    screen.clearAlerts();
    screen.alert(Key::CtrlEsc);
    screen.alert(Key::CtrlEnter);
    screen.alert(Key::Esc);  // closes at once, even with something typed
    screen.ACCEPT();
    const Key key = screen.lastKey();
    if (key == Key::Esc || key == Key::CtrlEsc) return std::nullopt;
    if (screen.completedField() == kFindField) return screen.localText(kFindTextLocal);
    // The stop field before the find field: on to it again.
  }
}

}  // namespace

void BrowseList::find() {
  const std::optional<std::string> typed = askFindText(ctx_, *def_.findScreen);
  if (!typed) return;
  // The typed text in the key's first component, the lowest values after it: the key
  // value folds it as it folds every record's.
  file().clearLowest();
  const KeyDef& key = record().def().key;
  record().setText(FieldRef{def_.file, key.components[0]}, *typed);
  if (!targetAtKeyValue()) {
    lastPage();
    barRow = page_.size();
    beep(ctx_);
    return;
  }
  pageAtRecord();
}

}  // namespace domira
