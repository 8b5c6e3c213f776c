// Placeholder: replaced by the real terminal backend.
#include "pc/terminal_console.h"

#include <unistd.h>

namespace domira {

class TerminalConsole::Impl {};

std::unique_ptr<TerminalConsole> TerminalConsole::start() {
  return std::unique_ptr<TerminalConsole>(new TerminalConsole(std::make_unique<Impl>()));
}
TerminalConsole::TerminalConsole(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TerminalConsole::~TerminalConsole() = default;
void TerminalConsole::show(const CellScreen&) {}
Key TerminalConsole::readKey() {
  char c = 0;
  if (read(0, &c, 1) != 1) return Key::Esc;
  if (c == '\r' || c == '\n') return Key::Enter;
  if (c == 27) return Key::Esc;
  return charKey(static_cast<uint8_t>(c));
}
bool TerminalConsole::keyWaiting() { return false; }
void TerminalConsole::beep() {}

}  // namespace domira
