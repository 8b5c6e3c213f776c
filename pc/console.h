// The console the program talks to: keys in, the cell screen out, the bell.
// The terminal backend and the headless backend of the tests implement it; the
// procedures never know which one they have.
#pragma once

#include <stdexcept>
#include <string_view>

#include "pc/cell_screen.h"
#include "pc/keys.h"

namespace domira {

// The user ended the program at the console itself, where no screen of the program can
// be shown to ask (Ctrl-C while the terminal is too small). It ends like a quit.
struct ConsoleQuit : std::runtime_error {
  ConsoleQuit() : std::runtime_error("the user ended the program") {}
};

class Console {
 public:
  virtual ~Console() = default;
  // Shows the screen as it now is (a terminal writes only the cells that changed).
  virtual void show(const CellScreen& screen) = 0;
  // Waits for the next key.
  virtual Key readKey() = 0;
  // True when a key has been typed and not read yet.
  virtual bool keyWaiting() = 0;
  virtual void beep() = 0;
  // The cells of `area` have just moved by `lines` rows (up when positive) on the screen
  // the next show is given: a terminal may move them with its own scroll commands instead
  // of drawing them again.
  virtual void scrolled(Area area, int lines) { (void)area, (void)lines; }
  // Bytes for the terminal itself (a picture in its graphics protocol), written with the
  // cursor at (row, col) over the screen as it was last shown. Once a show changes the
  // screen, `removal` is written and every cell drawn again over the picture. Nothing
  // where there is no terminal.
  virtual void showOver(int row, int col, std::string_view bytes, std::string_view removal) {
    (void)row, (void)col, (void)bytes, (void)removal;
  }
};

}  // namespace domira
