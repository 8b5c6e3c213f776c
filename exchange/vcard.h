// vCard text: escaping, line folding and unfolding, and content lines split into their
// name, parameters and value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace domira::exchange {

// A value with `\`, `,`, `;` and line feeds escaped.
std::string vcardEscaped(std::string_view text);
// The text of one escaped value component (`\n` or `\N` a line feed, `\\`, `\,`, `\;`).
std::string vcardUnescaped(std::string_view value);
// The components of a structured value (N, ADR), split at the unescaped semicolons and
// unescaped.
std::vector<std::string> vcardComponents(std::string_view value);

// One content line with its CRLF, folded so that no line is longer than 75 octets and no
// character is split.
std::string vcardLine(std::string_view unfolded);

struct VcardLine {
  long line;                        // where it starts in the file, from 1
  std::string name;                 // upper case, without a group
  std::vector<std::string> params;  // "TYPE=spouse", upper-cased names
  std::string value;                // still escaped
};

// The content lines of a text, unfolded (a line that starts with a blank or a tab goes on
// the one before).
std::vector<VcardLine> vcardLines(std::string_view text);

}  // namespace domira::exchange
