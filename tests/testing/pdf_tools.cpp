/*
 * Turns PDFs and printer byte streams into plain text and numbers that can be compared. The PDF
 * side runs a command line tool through commandOutput and picks the answer out of its text, error
 * output included; the stream side plays the bytes onto a grid of columns. Both page readers split
 * their text at form feeds in pagesOf, but only streamPageTexts trims its pages, so the text from
 * pdfPageTexts has to go through trimmedPage before the two are compared.
 */
#include "testing/pdf_tools.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "pc/cell_screen.h"

namespace domira::testing {
namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The pages of a text with form feeds between them; the empty text after the last one is
// no page.
std::vector<std::string> pagesOf(const std::string& text) {
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(text.substr(start, ff - start));
  // Text after the last form feed counts only if something is printed there, while a blank page
  // closed by a form feed is kept.
  if (start < text.size() && !trimmedPage(text.substr(start)).empty()) pages.push_back(text.substr(start));
  return pages;
}

}  // namespace

// The exit status is not passed on; a caller that needs it has the command print it. If the shell
// cannot be started the result is empty.
std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::vector<std::string> pdfPageTexts(const std::filesystem::path& pdf, double pitch) {
  return pagesOf(commandOutput("pdftotext -layout -fixed " + std::to_string(pitch) + " " + quoted(pdf) + " - 2>&1"));
}

std::vector<std::string> streamPageTexts(std::string_view stream, int formLines) {
  std::string text;
  // The line holds views, so what cp437ToUtf8 returns must stay valid until the line is ended.
  std::vector<std::string_view> line;  // one character per column
  size_t column = 0;
  int lineOfPage = 0;
  auto endLine = [&] {
    for (std::string_view ch : line) text += ch;
    text += '\n';
    line.clear();
    if (++lineOfPage == formLines) {
      text += '\f';
      lineOfPage = 0;
    }
  };
  for (size_t i = 0; i < stream.size(); ++i) {
    const char c = stream[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      // A line feed alone keeps the column: in "AB\nC" the C lands in the third column.
      endLine();
    } else if (c == '\f') {
      for (std::string_view ch : line) text += ch;
      text += "\n\f";
      line.clear();
      column = 0;
      lineOfPage = 0;
    } else if (c == '\x1b' && i + 1 < stream.size() && (stream[i + 1] == '\x0f' || stream[i + 1] == '\x12')) {
      ++i;
    } else {
      // A blank moves the head and prints nothing, here as on paper.
      if (line.size() <= column) line.resize(column + 1, " ");
      const std::string_view ch = cp437ToUtf8(static_cast<uint8_t>(c));
      // A later character replaces the one under it but a blank does not: "AB\r C" gives "AC".
      if (ch != " ") line[column] = ch;
      ++column;
    }
  }
  // The last line may have no line feed to end it.
  for (std::string_view ch : line) text += ch;
  std::vector<std::string> pages = pagesOf(text);
  for (std::string& page : pages) page = trimmedPage(page);
  return pages;
}

std::string trimmedPage(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  size_t first = 0, last = lines.size();
  while (first < last && lines[first].empty()) ++first;
  while (last > first && lines[last - 1].empty()) --last;
  // The smallest indent of any printed line is cut from them all, so relative indents survive:
  // indents of 3 and 5 become 0 and 2.
  size_t indent = std::string::npos;
  for (size_t i = first; i < last; ++i)
    if (!lines[i].empty()) indent = std::min(indent, lines[i].find_first_not_of(' '));
  std::string out;
  for (size_t i = first; i < last; ++i) {
    // Line `first` is never empty, so `i - 1` is not looked at there and cannot run below zero.
    if (lines[i].empty() && lines[i - 1].empty()) continue;
    out += (lines[i].empty() ? "" : lines[i].substr(indent)) + "\n";
  }
  return out;
}

std::string pdfInfo(const std::filesystem::path& pdf, std::string_view name) {
  std::istringstream in(commandOutput("pdfinfo " + quoted(pdf) + " 2>&1"));
  // The colon makes the whole name match: "Page" does not find the line "Pages: 2".
  const std::string prefix = std::string(name) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) return line.substr(line.find_first_not_of(' ', prefix.size()));
  return {};
}

TextExtent pdfTextExtent(const std::filesystem::path& pdf) {
  const std::string boxes = commandOutput("pdftotext -bbox " + quoted(pdf) + " - 2>&1");
  // Any real edge replaces these start values; with no words on the pages they come back as they
  // are, left greater than right.
  TextExtent extent{1e9, -1e9};
  auto number = [&](size_t at, std::string_view attribute) {
    const size_t p = boxes.find(attribute, at);
    return std::stod(boxes.substr(p + attribute.size()));
  };
  for (size_t at = 0; (at = boxes.find("<word ", at)) != std::string::npos; ++at) {
    extent.left = std::min(extent.left, number(at, "xMin=\""));
    extent.right = std::max(extent.right, number(at, "xMax=\""));
  }
  return extent;
}

int pdfLineOf(const std::filesystem::path& pdf, std::string_view word) {
  const std::string boxes = commandOutput("pdftotext -bbox " + quoted(pdf) + " - 2>&1");
  const size_t at = boxes.find(">" + std::string(word) + "</word>");
  if (at == std::string::npos) return 0;
  // A word's box stands in its tag ahead of its text, so the nearest yMin before the match is its
  // own.
  const size_t y = boxes.rfind("yMin=\"", at);
  return static_cast<int>(std::stod(boxes.substr(y + 6)) / 12) + 1;
}

std::string qpdfProblems(const std::filesystem::path& pdf) {
  // The echo puts qpdf's exit status last in the output; passing takes both the success message
  // and status 0.
  const std::string out = commandOutput("qpdf --check " + quoted(pdf) + " 2>&1; echo \"exit $?\"");
  return out.find("No syntax or stream encoding errors") != std::string::npos && out.ends_with("exit 0\n") ? "" : out;
}

}  // namespace domira::testing
