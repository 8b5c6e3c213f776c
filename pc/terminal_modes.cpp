#include "pc/terminal_modes.h"

namespace domira {

namespace {
constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h", kAlternateScreenOff = "\x1b[?1049l";
constexpr std::string_view kAutowrapOff = "\x1b[?7l", kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kCursorHidden = "\x1b[?25l", kCursorShown = "\x1b[?25h";
// The kitty keyboard protocol's first level (keys that are ambiguous in the old forms,
// such as Ctrl-Enter and Ctrl-Esc, are reported as CSI u), pushed and later popped.
constexpr std::string_view kKittyKeysPush = "\x1b[>1u", kKittyKeysPop = "\x1b[<u";
constexpr std::string_view kModifyOtherKeysOn = "\x1b[>4;2m", kModifyOtherKeysOff = "\x1b[>4;0m";
constexpr std::string_view kDefaultCursorShape = "\x1b[0 q";
constexpr std::string_view kColoursReset = "\x1b[0m";
constexpr std::string_view kClearScreen = "\x1b[0m\x1b[H\x1b[2J";
// Every frame gives the whole screen back as the scroll region; this is the last word on
// the way out all the same, since the shell's rows would scroll inside one left set.
constexpr std::string_view kWholeScrollRegion = "\x1b[r";
}  // namespace

TerminalModes terminalModesFor(std::string_view term) {
  TerminalModes modes;
  // The Linux console shows bold as bright, reports no modified keys, knows no cursor
  // shapes and may keep no alternate screen, so it is cleared on the way out instead.
  if (term == "linux") {
    modes.style = RenderStyle{.brightByBold = true, .cursorShapes = false, .scrollSequences = false};
    modes.enter = std::string(kAlternateScreenOn) + std::string(kAutowrapOff) + std::string(kCursorHidden) +
                  std::string(kClearScreen);
    modes.leave = std::string(kClearScreen) + std::string(kWholeScrollRegion) + std::string(kAutowrapOn) +
                  std::string(kCursorShown) + std::string(kAlternateScreenOff);
    return modes;
  }
  modes.enter = std::string(kAlternateScreenOn) + std::string(kAutowrapOff) + std::string(kCursorHidden) +
                std::string(kKittyKeysPush) + std::string(kModifyOtherKeysOn) + std::string(kClearScreen);
  modes.leave = std::string(kKittyKeysPop) + std::string(kModifyOtherKeysOff) + std::string(kColoursReset) +
                std::string(kWholeScrollRegion) + std::string(kDefaultCursorShape) + std::string(kAutowrapOn) +
                std::string(kCursorShown) + std::string(kAlternateScreenOff);
  return modes;
}

}  // namespace domira
