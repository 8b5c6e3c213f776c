#include "printers/printer_command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace domira {

std::optional<PrinterFault> PrinterCommand::start(int input) {
  finish();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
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
  if (WIFEXITED(status)) return fault("Printer command failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")");
  if (WIFSIGNALED(status)) return fault("Printer command failed (ended by signal " + std::to_string(WTERMSIG(status)) + ")");
  return fault("Printer command failed");
}

}  // namespace domira
