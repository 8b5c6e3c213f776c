// vCard text (2.1, 3.0 and 4.0): escaping, line folding and unfolding, content lines split
// into group, name, parameters and value, and values decoded from quoted-printable and
// their character set.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace domira::exchange {

// A value with `\`, `,`, `;` and line feeds escaped.
std::string vcardEscaped(std::string_view text);
// The text of one escaped value component (`\n` or `\N` a line feed, `\\`, `\,`, `\;`).
std::string vcardUnescaped(std::string_view value);
// The components of a structured value (N, ADR), split at the unescaped semicolons, each
// a list split at its unescaped commas, unescaped: "Ray;Mary,Jo" is {{Ray}, {Mary, Jo}}.
std::vector<std::vector<std::string>> vcardComponents(std::string_view value);

// One content line with its CRLF, folded so that no line is longer than 75 octets and no
// character is split.
std::string vcardLine(std::string_view unfolded);

struct VcardParam {
  std::string name;   // upper case; a 2.1 bare word is a TYPE (HOME) or an ENCODING (QUOTED-PRINTABLE)
  std::string value;  // without the quotes around it
};

struct VcardLine {
  long line = 0;      // where it starts in the file, from 1
  std::string group;  // upper case, "" when none ("ITEM1" of item1.TEL)
  std::string name;   // upper case
  std::vector<VcardParam> params;
  std::string value;   // as the file holds it: still escaped and still encoded
  bool colon = true;   // false for a line without ':', which is no content line (`value` is all of it)

  // A TYPE among the parameters, in any case, in a list (TYPE=home,voice), repeated
  // (TYPE=home;TYPE=voice) or bare (2.1's HOME).
  bool hasType(std::string_view type) const;
  // The first value of the parameter `name` (upper case), if there is one.
  std::optional<std::string> param(std::string_view name) const;
};

// Reads the content lines of a vCard file one at a time, unfolded: a line that starts
// with a blank or a tab goes on the one before, and a quoted-printable value that ends
// with '=' goes on with the next line (2.1's soft line break). Line ends may be CRLF or LF.
class VcardLineReader {
 public:
  explicit VcardLineReader(std::istream& in) : in_(in) {}
  // Fills `line` with the next content line; false at the end. Empty lines are skipped.
  bool next(VcardLine& line);
  // Where the last line read ended.
  long lineNumber() const { return number_; }

 private:
  bool readRaw(std::string& raw);

  std::istream& in_;
  std::string pending_;  // a line read ahead, to see whether it continues the one before
  bool hasPending_ = false;
  long number_ = 0;
};

// Every content line of a text, as VcardLineReader reads them.
std::vector<VcardLine> vcardLines(std::string_view text);

// A line's value as UTF-8 text, still escaped: quoted-printable decoded when the line says
// ENCODING=QUOTED-PRINTABLE, then converted from its CHARSET (UTF-8 when none is named,
// ISO-8859-1 or Windows-1252). Nothing, with `why` set, for a charset not read or a value
// in base64 (a photo, a key).
std::optional<std::string> vcardText(const VcardLine& line, std::string& why);

}  // namespace domira::exchange
