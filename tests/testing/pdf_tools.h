// Reading back the PDFs the virtual printer makes, with the tools of poppler-utils and
// qpdf, as a user's viewer would read them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace domira::testing {

// The text of each page as `pdftotext -layout` lays it out, in columns of the pitch (the
// width of a character in points).
inline constexpr double kPicaPitch = 72 / 10.0;
inline constexpr double kCondensedPitch = 72 / 17.1;
std::vector<std::string> pdfPageTexts(const std::filesystem::path& pdf, double pitch);
// The text of each page of a printer byte stream as the printer puts it on paper, in the
// same form: FF or a line feed past the form's lines ends a page, CR LF a line, ESC SI
// and ESC DC2 print nothing.
std::vector<std::string> streamPageTexts(std::string_view stream, int formLines = 66);
// Lines without their trailing blanks or the blanks in front of them all, one blank line
// for several, and the page without blank lines at its top and bottom: what is left to
// compare of a page's text (a viewer's text starts at the leftmost character it finds and
// shortens long gaps). Where the lines are is seen with pdfLineOf.
std::string trimmedPage(std::string_view text);

// What `pdfinfo` says of the file on its line NAME ("Pages", "Page size").
std::string pdfInfo(const std::filesystem::path& pdf, std::string_view name);
// The leftmost and rightmost edge of any word on the pages, in points.
struct TextExtent {
  double left;
  double right;
};
TextExtent pdfTextExtent(const std::filesystem::path& pdf);

// The line of 6 to the inch, from 1 at the top of the page, where `word` is first printed
// (as `pdftotext -bbox` places it); 0 when it is not printed.
int pdfLineOf(const std::filesystem::path& pdf, std::string_view word);

// What `qpdf --check` says of the file; empty when it passes.
std::string qpdfProblems(const std::filesystem::path& pdf);
// The output of a shell command.
std::string commandOutput(const std::string& command);

}  // namespace domira::testing
