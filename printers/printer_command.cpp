#include "printers/printer_command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>

extern char** environ;

namespace domira {

namespace {

// How much of the end of the command's standard error is read for its last line.
constexpr size_t kErrorTail = 4096;

// The last line of the command's standard error with something on it, as printable ASCII
// (the prompt shows code page 437; a localised message keeps its words).
std::string lastLineOf(int errors) {
  if (errors < 0) return {};
  const off_t size = ::lseek(errors, 0, SEEK_END);
  if (size <= 0) return {};
  const off_t from = std::max<off_t>(0, size - static_cast<off_t>(kErrorTail));
  std::string tail(static_cast<size_t>(size - from), '\0');
  const ssize_t n = ::pread(errors, tail.data(), tail.size(), from);
  tail.resize(n > 0 ? static_cast<size_t>(n) : 0);
  std::string_view text(tail);
  while (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  if (const size_t end = text.rfind('\n'); end != std::string_view::npos) text.remove_prefix(end + 1);
  std::string line;
  for (const char c : text) line += c >= ' ' && c <= '~' ? c : '?';
  return line;
}

}  // namespace

PrinterCommand::~PrinterCommand() { finish(); }

std::optional<PrinterFault> PrinterCommand::start(int input) {
  finish();
  // The command's standard error is kept, so that a failure can say the command's own
  // reason; its standard output is thrown away.
  errors_ = FileHandle(::memfd_create("printer-command-errors", MFD_CLOEXEC));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (errors_.isOpen()) posix_spawn_file_actions_adddup2(&actions, errors_.fd(), STDERR_FILENO);
  else posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // Nothing else the program holds open reaches the command: a descriptor opened without
  // close-on-exec (the key files' own, say) would let it write into the data files.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  const char* argv[] = {"sh", "-c", command_.c_str(), nullptr};
  pid_t pid = -1;
  const int error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return fault("Cannot start the printer command");
  child_ = pid;
  return std::nullopt;
}

std::optional<int> PrinterCommand::waitForEnd(int ms, const std::function<bool()>& breakOff) {
  if (child_ < 0) return 0;
  // Short steps first: most commands end as soon as their input does.
  for (int waited = 0, step = 1;; waited += step, step = std::min(step * 2, kWaitStepMs)) {
    int status = 0;
    const pid_t r = ::waitpid(child_, &status, WNOHANG);
    if (r == child_ || (r < 0 && errno != EINTR)) {
      child_ = -1;
      return status;
    }
    if (ms != kForever && waited >= ms) return std::nullopt;
    ::poll(nullptr, 0, step);
    if (ms == kForever && breakOff && breakOff()) return std::nullopt;
  }
}

void PrinterCommand::stop() {
  if (child_ < 0) return;
  ::kill(-child_, SIGTERM);
  if (waitForEnd(1000)) return;
  ::kill(-child_, SIGKILL);
  finish();
}

void PrinterCommand::finish() {
  if (child_ < 0) return;
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}

std::optional<PrinterFault> PrinterCommand::awaitEnd(const std::function<bool()>& breakOff) {
  const std::optional<int> status = waitForEnd(kForever, breakOff);
  if (status) return faultOfEnd(*status);
  stop();
  return brokenOff();
}

std::optional<PrinterFault> PrinterCommand::faultOfEnd(int status) const {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  const std::string reason = lastLineOf(errors_.fd());
  const std::string failed = reason.empty() ? "Printer command failed" : reason;
  if (WIFEXITED(status)) return fault(failed + " (exit code " + std::to_string(WEXITSTATUS(status)) + ")");
  if (WIFSIGNALED(status)) return fault(failed + " (ended by signal " + std::to_string(WTERMSIG(status)) + ")");
  return fault(failed);
}

}  // namespace domira
