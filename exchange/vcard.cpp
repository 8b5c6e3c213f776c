#include "exchange/vcard.h"

#include "exchange/text_codec.h"

namespace domira::exchange {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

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
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    out += next == 'n' || next == 'N' ? '\n' : next;
  }
  return out;
}

std::vector<std::string> vcardComponents(std::string_view value) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '\\') {
      ++i;
      continue;
    }
    if (i == value.size() || value[i] == ';') {
      parts.push_back(vcardUnescaped(value.substr(start, i - start)));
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
    size_t cut = room;
    while (cut > 0 && isContinuationByte(unfolded[cut])) --cut;
    out.append(unfolded.substr(0, cut));
    out += "\r\n ";
    unfolded.remove_prefix(cut);
    room = kLongestLine - 1;  // the blank that starts a continuation line counts
  }
  out.append(unfolded);
  return out + "\r\n";
}

std::vector<VcardLine> vcardLines(std::string_view text) {
  std::vector<VcardLine> lines;
  long number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    start = end + 1;
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty()) {
      lines.back().value.append(line.substr(1));
      continue;
    }
    if (line.empty()) continue;
    VcardLine parsed{number, {}, {}, std::string(line)};
    lines.push_back(std::move(parsed));
  }
  // Splits each whole line at its first colon outside a quoted parameter value.
  for (VcardLine& l : lines) {
    const std::string whole = std::move(l.value);
    bool quoted = false;
    size_t colon = std::string::npos;
    for (size_t i = 0; i < whole.size() && colon == std::string::npos; ++i) {
      if (whole[i] == '"') quoted = !quoted;
      else if (whole[i] == ':' && !quoted) colon = i;
    }
    const std::string head = colon == std::string::npos ? whole : whole.substr(0, colon);
    l.value = colon == std::string::npos ? std::string() : whole.substr(colon + 1);
    size_t semicolon = head.find(';');
    std::string name = head.substr(0, semicolon);
    if (const size_t dot = name.find('.'); dot != std::string::npos) name.erase(0, dot + 1);  // a group
    l.name = asciiUpper(name);
    while (semicolon != std::string::npos) {
      const size_t next = head.find(';', semicolon + 1);
      std::string param = head.substr(semicolon + 1, next == std::string::npos ? std::string::npos : next - semicolon - 1);
      const size_t equals = param.find('=');
      param = asciiUpper(param.substr(0, equals)) + (equals == std::string::npos ? "" : param.substr(equals));
      l.params.push_back(std::move(param));
      semicolon = next;
    }
    if (colon == std::string::npos) l.name = "?" + l.name;  // no value: a broken line
  }
  return lines;
}

}  // namespace domira::exchange
