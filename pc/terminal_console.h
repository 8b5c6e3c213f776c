// The console on a real terminal: raw mode, the alternate screen, output of the cells that
// changed, keys decoded from what the terminal sends. The terminal is put back as it was
// when the console ends, and on every signal that ends the program.
#pragma once

#include <memory>

#include "pc/console.h"

namespace domira {

class TerminalConsole : public Console {
 public:
  // Takes over the terminal on standard input and output.
  static std::unique_ptr<TerminalConsole> start();
  ~TerminalConsole() override;

  void show(const CellScreen& screen) override;
  Key readKey() override;
  bool keyWaiting() override;
  void beep() override;
  void scrolled(Area area, int lines) override;
  void showOver(int row, int col, std::string_view bytes, std::string_view removal) override;

  class Impl;

 private:
  explicit TerminalConsole(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace domira
