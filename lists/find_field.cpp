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

// Code page 437's accented capitals and their small letters. A key folds only a to z, so
// Müller's key holds the small ü; the capital typed for it (MÜLLER) must become ü too.
constexpr std::pair<char, char> kAccentedCapitals[] = {
    {'\x80', '\x87'},  // Ç ç
    {'\x8e', '\x84'},  // Ä ä
    {'\x8f', '\x86'},  // Å å
    {'\x90', '\x82'},  // É é
    {'\x92', '\x91'},  // Æ æ
    {'\x99', '\x94'},  // Ö ö
    {'\x9a', '\x81'},  // Ü ü
    {'\xa5', '\xa4'},  // Ñ ñ
};

std::string withAccentedCapitalsSmall(std::string text) {
  for (char& c : text)
    for (const auto& [capital, small] : kAccentedCapitals)
      if (c == capital) c = small;
  return text;
}

}  // namespace

BrowseList::Found BrowseList::targetAtText(const std::string& text) {
  // The text in the key's first component, the lowest values after it: the key value
  // folds it as it folds every record's.
  file().clearLowest();
  const KeyDef& key = record().def().key;
  record().setText(FieldRef{def_.file, key.components[0]}, text);
  const std::string prefix = record().keyValue().substr(0, text.find_last_not_of(' ') + 1);
  if (!targetAtKeyValue()) return {};
  return {true, record().keyValue().starts_with(prefix)};
}

void BrowseList::find() {
  const std::optional<std::string> typed = askFindText(ctx_, *def_.findScreen);
  if (!typed) return;
  // An accented capital is taken as its small letter, as names are stored; a record
  // stored with the capital itself is found when no name starts with the small form.
  const std::string small = withAccentedCapitalsSmall(*typed);
  Found found = targetAtText(small);
  if (small != *typed && !found.starts) {
    if (const Found asTyped = targetAtText(*typed); asTyped.starts) found = asTyped;
    else found = targetAtText(small);  // back to where the small form's place is
  }
  if (!found.any) {
    lastPage();
    barRow = page_.size();
    beep(ctx_);
    return;
  }
  pageAtRecord();
}

}  // namespace domira
