#include "pc/terminal_type.h"

#include <string>

// The terminal database's header defines a macro for each capability; it is kept to this
// one file.
#include <curses.h>
#include <term.h>

namespace domira {

namespace {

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
  const bool found = setupterm(name.c_str(), -1, &status) == OK;
  const bool hardcopy = found ? tigetflag(const_cast<char*>("hc")) > 0 : status == 1;
  const char* cup = found ? tigetstr(const_cast<char*>("cup")) : nullptr;
  const bool placesCursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  // The description is not needed again: the program draws with its own sequences.
  if (cur_term) del_curterm(set_curterm(nullptr));
  if (!found && !hardcopy) return std::nullopt;  // not in the database
  if (hardcopy) return refusal(term, "is a printing terminal");
  if (!placesCursor) return refusal(term, "cannot place the cursor");
  return std::nullopt;
}

}  // namespace domira
