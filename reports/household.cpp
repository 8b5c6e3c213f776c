/*
 * Keeps the household's details in a small text file, with a reader and a writer that share the
 * same two line prefixes. The writer flattens each value to one line, puts the text in a temporary
 * file and renames that over the real one; the reader takes the prefixed lines back and passes
 * over others. Write errors travel as negative errno values until the message is made.
 */
#include "reports/household.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "pc/file_handle.h"

namespace domira {
namespace {

constexpr std::string_view kName = "name:";
constexpr std::string_view kAddress = "address:";

std::string trimmed(std::string_view s) {
  const size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  return std::string(s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1));
}

// One line each: a line break typed into a value would start a line of its own.
std::string oneLine(std::string_view s) {
  std::string line(s);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  // Trimming comes after the breaks have become blanks, so one at the end vanishes: "12 Elm
  // Rd\r\n" is kept as "12 Elm Rd".
  return trimmed(line);
}

}  // namespace

std::optional<Household> readHousehold(const std::filesystem::path& dataDirectory, FileIo* io) {
  RealFileIo realIo;
  FileIo& files = io ? *io : realIo;
  const FileHandle file(files, files.open(dataDirectory / kHouseholdFile, OpenMode::Reading));
  const int64_t size = file.isOpen() ? files.size(file.fd()) : -1;
  if (size < 0) return std::nullopt;
  std::string text(static_cast<size_t>(size), '\0');
  const long got = files.read(file.fd(), text.data(), text.size(), 0);
  if (got < 0) return std::nullopt;
  text.resize(static_cast<size_t>(got));
  std::istringstream in(text);
  Household household;
  for (std::string line; std::getline(in, line);) {
    // A repeated name line replaces the earlier one, while address lines past the third are
    // dropped.
    if (line.starts_with(kName)) household.name = trimmed(std::string_view(line).substr(kName.size()));
    else if (line.starts_with(kAddress) && household.address.size() < kHouseholdAddressLines)
      household.address.push_back(trimmed(std::string_view(line).substr(kAddress.size())));
  }
  while (!household.address.empty() && household.address.back().empty()) household.address.pop_back();
  // Blank address lines at the end are gone by here, but one between two filled lines keeps its
  // place.
  return household;
}

bool saveHousehold(const std::filesystem::path& dataDirectory, const Household& household, std::string& why,
                   FileIo* io) {
  std::string text = std::string(kName) + " " + oneLine(household.name) + "\n";
  for (size_t i = 0; i < household.address.size() && i < kHouseholdAddressLines; ++i)
    text += std::string(kAddress) + " " + oneLine(household.address[i]) + "\n";
  RealFileIo realIo;
  FileIo& files = io ? *io : realIo;
  // Under the name the directory knows for a file being written anew, emptied when a run
  // before left one.
  const auto target = dataDirectory / kHouseholdFile;
  const auto temporary = dataDirectory / (std::string(kHouseholdFile) + ".new");
  int error = 0;
  FileHandle file = openFile(files, temporary, OpenMode::Fresh, error);
  for (size_t at = 0; error == 0 && at < text.size();) {
    const long n = files.write(file.fd(), text.data() + at, text.size() - at, at);
    // A short write is continued from where it stopped; a write of nothing counts as -EIO, or the
    // loop might never end.
    if (n <= 0) error = n < 0 ? static_cast<int>(n) : -EIO;
    else at += static_cast<size_t>(n);
  }
  // Flushed before the rename, so that the real name is not given to contents that may still be
  // lost.
  if (error == 0) error = files.sync(file.fd());
  if (const int r = file.close(); error == 0) error = r;
  // The name's flush is not waited on: the file is whole under one name or the other.
  if (error == 0) error = files.rename(temporary, target);
  if (error == 0) {
    files.syncDirectory(dataDirectory.empty() ? "." : dataDirectory);
    return true;
  }
  why = std::string("cannot write ") + kHouseholdFile + ": " + std::strerror(-error);
  // The rename is the last step that can fail, so a household saved earlier is still there
  // unchanged.
  files.remove(temporary);
  return false;
}

}  // namespace domira
