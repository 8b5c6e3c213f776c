#include "pc/terminal_type.h"

#include <string>

// The terminal database's header defines a macro for each capability; it is kept to this
// one file.
#include <curses.h>
#include <term.h>

#include "pc/program_module.h"

namespace domira {

namespace {

// The terminal database is loaded when a screen is first asked about (the full-screen
// program), not at every start of a command.
constexpr const char* kTerminalDatabase = "libtinfo.so.6";

template <class Function>
Function database(const char* name) {
  return libraryFunction<Function>(kTerminalDatabase, name);
}

std::string refusal(std::string_view term, std::string_view reason) {
  return "the terminal (TERM=" + std::string(term) + ") " + std::string(reason) +
         "; DOMIRA needs a terminal that can place the cursor, such as xterm or the Linux console";
}

}  // namespace

std::optional<std::string> whyTerminalCannotShowTheScreen(std::string_view term) {
  if (term.empty())
    return std::string("the terminal type is not set (TERM); DOMIRA needs a terminal that can place the cursor, "
                       "such as xterm or the Linux console");
  if (term == "dumb" || term == "unknown") return refusal(term, "cannot show a screen");
  const std::string name(term);
  int status = 0;
  bool found = false, hardcopy = false, placesCursor = false;
  try {
    found = database<decltype(&setupterm)>("setupterm")(name.c_str(), -1, &status) == OK;
    hardcopy = found ? database<decltype(&tigetflag)>("tigetflag")(const_cast<char*>("hc")) > 0 : status == 1;
    const char* cup = found ? database<decltype(&tigetstr)>("tigetstr")(const_cast<char*>("cup")) : nullptr;
    placesCursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    // The description is not needed again: the program draws with its own sequences.
    if (TERMINAL* description = database<decltype(&set_curterm)>("set_curterm")(nullptr))
      database<decltype(&del_curterm)>("del_curterm")(description);
  } catch (const ModuleMissing&) {
    return std::nullopt;  // no database to ask, as for a type it does not know
  }
  if (!found && !hardcopy) return std::nullopt;  // not in the database
  if (hardcopy) return refusal(term, "is a printing terminal");
  if (!placesCursor) return refusal(term, "cannot place the cursor");
  return std::nullopt;
}

}  // namespace domira
