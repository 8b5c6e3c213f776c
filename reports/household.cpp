#include "reports/household.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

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
  return trimmed(line);
}

}  // namespace

std::optional<Household> readHousehold(const std::filesystem::path& dataDirectory) {
  std::ifstream in(dataDirectory / kHouseholdFile);
  if (!in) return std::nullopt;
  Household household;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kName)) household.name = trimmed(std::string_view(line).substr(kName.size()));
    else if (line.starts_with(kAddress) && household.address.size() < kHouseholdAddressLines)
      household.address.push_back(trimmed(std::string_view(line).substr(kAddress.size())));
  }
  while (!household.address.empty() && household.address.back().empty()) household.address.pop_back();
  return household;
}

bool saveHousehold(const std::filesystem::path& dataDirectory, const Household& household, std::string& why) {
  std::string text = std::string(kName) + " " + oneLine(household.name) + "\n";
  for (size_t i = 0; i < household.address.size() && i < kHouseholdAddressLines; ++i)
    text += std::string(kAddress) + " " + oneLine(household.address[i]) + "\n";
  const auto target = dataDirectory / kHouseholdFile;
  const auto temporary = dataDirectory / (std::string(kHouseholdFile) + ".new");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool done = fd >= 0;
  for (size_t at = 0; done && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    done = n > 0;
    if (done) at += static_cast<size_t>(n);
  }
  done = done && ::fsync(fd) == 0;
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (done && ::rename(temporary.c_str(), target.c_str()) == 0) {
    if (const int dir = ::open(dataDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }
  why = std::string("cannot write ") + kHouseholdFile + ": " + std::strerror(done ? errno : error);
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace domira
