// The keyboard loop of a menu screen: two stop fields, then the menu (fields 1 to 3).
// Every menu procedure runs it the same way:
//   - Ctrl-Esc leaves at once;
//   - Ctrl-Enter takes the fields into their variables and runs a completion pass, in
//     which the menu takes its highlighted item;
//   - field 1 completed with Esc leaves (Esc or Up in the menu comes back to it, as the
//     stop fields are never visited);
//   - field 2 goes on to field 1 after Esc, else to the menu;
//   - a completed menu hands its chosen item (0 after an alert key) to `choose`, which
//     returns false to leave.
// `beforeEachAccept` runs after the alerts are set, so it may alert keys of its own.
#pragma once

#include <functional>

namespace domira {

class Screen;

void runMenuLoop(Screen& s, const std::function<bool(int chosenItem)>& choose,
                 const std::function<void()>& beforeEachAccept = {});

}  // namespace domira
