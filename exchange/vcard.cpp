/*
 * Turns text into folded content lines and content lines back into text. On the way out, a caller
 * escapes each value with vcardEscaped and folds the finished line with vcardLine. On the way in,
 * VcardLineReader::next joins the raw lines of one content line and parseInto splits it, leaving
 * the value as it stands. Decoding is a later step of its own: vcardText first, then
 * vcardUnescaped or vcardComponents, since quoted-printable can hide the backslashes and
 * separators those two look for.
 */
#include "exchange/vcard.h"

#include <sstream>

#include "exchange/text_codec.h"

namespace domira::exchange {

namespace {

// UTF-8 gives each byte of a character after its first the top bits 10, so 0xA9 is one and 'A'
// (0x41) is not.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return asciiUpper(a) == asciiUpper(b); }

// The part of a content line before its value: up to the first colon outside quotes.
size_t colonOf(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

bool isQuotedPrintable(std::string_view line) {
  const std::string head = asciiUpper(line.substr(0, colonOf(line)));
  return head.find("QUOTED-PRINTABLE") != std::string::npos;
}

// The pieces of `text` between the separators outside quotes.
std::vector<std::string_view> splitOutsideQuotes(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  size_t start = 0;
  // Runs one step past the end so that the last piece is pushed too. Even an empty text gives one
  // empty piece, which parseInto relies on when it takes pieces[0].
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '"') quoted = !quoted;
    if (i == text.size() || (text[i] == separator && !quoted)) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

std::string withoutQuotes(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// Fills `line` from one unfolded content line, keeping the room its strings have.
void parseInto(VcardLine& line, long number, std::string_view whole) {
  line.line = number;
  const size_t colon = colonOf(whole);
  line.colon = colon != std::string_view::npos;
  // Without a colon the position is npos, so the head is the whole line and the name is cut from
  // it; `name` means something only when `colon` is true.
  const std::string_view head = whole.substr(0, colon);
  line.value.assign(line.colon ? whole.substr(colon + 1) : whole);
  const auto pieces = splitOutsideQuotes(head, ';');
  std::string_view name = pieces[0];
  line.group.clear();
  if (const size_t dot = name.find('.'); dot != std::string_view::npos) {
    line.group = asciiUpper(name.substr(0, dot));
    name.remove_prefix(dot + 1);
  }
  line.name.assign(name);
  // Changed in place, so that the string keeps its room from one line to the next.
  for (char& c : line.name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  line.params.clear();
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    const size_t equals = piece.find('=');
    if (equals != std::string_view::npos) {
      line.params.push_back({asciiUpper(piece.substr(0, equals)), withoutQuotes(piece.substr(equals + 1))});
      continue;
    }
    // 2.1 names a parameter by its value alone.
    const std::string word = asciiUpper(piece);
    const bool encoding = word == "QUOTED-PRINTABLE" || word == "BASE64" || word == "8BIT" || word == "7BIT";
    // TEL;HOME;QUOTED-PRINTABLE becomes TYPE=HOME and ENCODING=QUOTED-PRINTABLE, so hasType and
    // vcardText need no case of their own for 2.1.
    line.params.push_back({encoding ? "ENCODING" : "TYPE", word});
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// =XX is the byte XX; an '=' not followed by two hex digits is kept as it is.
std::string quotedPrintableDecoded(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '=' && i + 2 < value.size() && hexDigit(value[i + 1]) >= 0 && hexDigit(value[i + 2]) >= 0) {
      // "=E9" gives 14 * 16 + 9 = 233, one byte and not yet a character: that depends on the
      // charset, which vcardText applies afterwards.
      out += static_cast<char>(hexDigit(value[i + 1]) * 16 + hexDigit(value[i + 2]));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

std::string vcardEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string vcardUnescaped(std::string_view value) {
  if (value.find('\\') == std::string_view::npos) return std::string(value);
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    // An escaped character other than n or N stands for itself, so `\:` gives a colon.
    out += next == 'n' || next == 'N' ? '\n' : next;
  }
  return out;
}

std::vector<std::vector<std::string>> vcardComponents(std::string_view value) {
  std::vector<std::vector<std::string>> parts(1);
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '\\') {
      // Steps over the escaped character, so that `\;` does not split. Pieces are unescaped only
      // once they are cut: `a\;b;c` gives the components "a;b" and "c".
      ++i;
      continue;
    }
    if (i == value.size() || value[i] == ';' || value[i] == ',') {
      parts.back().push_back(vcardUnescaped(value.substr(start, i - start)));
      if (i < value.size() && value[i] == ';') parts.emplace_back();
      start = i + 1;
    }
  }
  return parts;
}

std::string vcardLine(std::string_view unfolded) {
  constexpr size_t kLongestLine = 75;
  std::string out;
  size_t room = kLongestLine;
  while (unfolded.size() > room) {
    // unfolded[cut] is the first octet of the next line, and exists because the size is greater
    // than `room`. Moving back while it is a continuation byte keeps a character whole: with a
    // two-byte character at offsets 74 and 75 the cut falls at 74.
    size_t cut = room;
    while (cut > 0 && isContinuationByte(unfolded[cut])) --cut;
    if (cut == 0) cut = room;  // no character starts within the line: not UTF-8, folded by octets
    out.append(unfolded.substr(0, cut));
    out += "\r\n ";
    unfolded.remove_prefix(cut);
    room = kLongestLine - 1;  // the blank that starts a continuation line counts
  }
  out.append(unfolded);
  return out + "\r\n";
}

bool VcardLine::hasType(std::string_view type) const {
  for (const VcardParam& p : params) {
    if (p.name != "TYPE") continue;
    // A quoted list (TYPE="home,voice") has lost its quotes in parseInto, so its commas split here
    // as well.
    for (const std::string_view one : splitOutsideQuotes(p.value, ','))
      if (equalsIgnoringCase(withoutQuotes(one), type)) return true;
  }
  return false;
}

std::optional<std::string> VcardLine::param(std::string_view name) const {
  for (const VcardParam& p : params)
    if (p.name == name) return p.value;
  return std::nullopt;
}

bool VcardLineReader::readRaw(std::string& raw) {
  // The line read ahead goes out first. It is counted and loses its '\r' only now, so number_ does
  // not run ahead of the lines handed out.
  if (hasPending_) {
    raw = std::move(pending_);
    hasPending_ = false;
  } else if (!std::getline(in_, raw)) {
    return false;
  }
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  ++number_;
  return true;
}

bool VcardLineReader::next(VcardLine& line) {
  std::string whole;
  do {
    if (!readRaw(whole)) return false;
  } while (whole.empty());
  const long first = number_;
  for (std::string more;;) {
    // Tested before looking ahead: after a soft break the next line belongs to the value whatever
    // it starts with, and a leading blank is kept. At the end of the file the '=' stays.
    if (whole.back() == '=' && isQuotedPrintable(whole)) {
      if (!readRaw(more)) break;
      whole.pop_back();
      whole += more;
      if (whole.empty()) break;
      continue;
    }
    if (!hasPending_ && !std::getline(in_, pending_)) break;
    hasPending_ = true;
    // A line that starts otherwise stays in pending_, where the next call finds it.
    if (pending_.empty() || (pending_.front() != ' ' && pending_.front() != '\t')) break;
    readRaw(more);
    // Leaves out the one blank or tab that marks the fold; further blanks are part of the text.
    whole.append(more, 1);
    if (whole.empty()) break;
  }
  parseInto(line, first, whole);
  return true;
}

std::vector<VcardLine> vcardLines(std::string_view text) {
  std::istringstream in{std::string(text)};
  VcardLineReader reader(in);
  std::vector<VcardLine> lines;
  for (VcardLine line; reader.next(line);) lines.push_back(std::move(line));
  return lines;
}

std::optional<std::string> vcardText(const VcardLine& line, std::string& why) {
  std::string text = line.value;
  const std::string encoding = asciiUpper(line.param("ENCODING").value_or(""));
  if (encoding == "B" || encoding == "BASE64") {
    why = "in base64, not text";
    return std::nullopt;
  }
  // Bytes first, characters second: =E9 becomes the byte E9, which only the ISO-8859-1 or
  // Windows-1252 conversion below turns into an accented e.
  if (encoding == "QUOTED-PRINTABLE") text = quotedPrintableDecoded(text);
  const std::string charset = asciiUpper(line.param("CHARSET").value_or("UTF-8"));
  if (charset == "UTF-8" || charset == "US-ASCII") return text;
  if (charset == "ISO-8859-1" || charset == "LATIN1") return singleByteToUtf8(text, SingleByte::Latin1);
  if (charset == "WINDOWS-1252" || charset == "CP1252") return singleByteToUtf8(text, SingleByte::Windows1252);
  why = "CHARSET " + line.param("CHARSET").value_or("") + " is not read (UTF-8, ISO-8859-1 and Windows-1252 are)";
  return std::nullopt;
}

}  // namespace domira::exchange
