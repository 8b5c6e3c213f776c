/*
 * Starts a shell command with the report as its input, waits for its end and turns its wait status
 * into a fault message. The process id from the start must go to the wait, which also clears the
 * ended child from the process table.
 */
#include "reports/printer_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace domira {

pid_t startPrinterCommand(const std::string& command, int input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The actions run in the order added, so standard error copies an output already sent to
  // /dev/null.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  // The error comes back as the result, not in errno. A command the shell cannot find still starts
  // here and ends later with exit code 127.
  const int error = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

int waitForPrinterCommand(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::optional<PrinterFault> commandFault(const std::string& command, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  // A command ended by a signal has no exit code and gets the message without one.
  if (WIFEXITED(status))
    return PrinterFault{command, "Printer command failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")"};
  return PrinterFault{command, "Printer command failed"};
}

}  // namespace domira
