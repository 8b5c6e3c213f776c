// Whether the terminal type ($TERM) can show the program's screen: the screen is drawn by
// moving the cursor, so a terminal that cannot place it (a dumb or printing terminal) is
// refused before anything else is done.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace domira {

// Why a terminal of this type cannot show the screen; nothing when it can. The terminal
// database is asked; a type it does not know is taken to speak ANSI, as the terminals
// of today do.
std::optional<std::string> whyTerminalCannotShowTheScreen(std::string_view term);

}  // namespace domira
