// Text broken into lines at its blanks, for the messages shown in a given width.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace domira {

// Splits text into lines of at most `width` characters at its blanks. A run of blanks
// inside a line is kept as it stands; a run at which the text breaks is dropped, so the
// blank-padded names in the start-up's messages do not leave empty lines. A word longer
// than a line is cut.
std::vector<std::string> wrapWords(std::string_view text, size_t width);

}  // namespace domira
