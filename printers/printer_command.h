// A printer's command: `/bin/sh -c COMMAND` reading the report on its standard input, its
// own output thrown away so that it cannot draw over the screen, its standard error kept
// aside for the reason of a failure, and no other descriptor of the program's passed on.
// It runs in a process
// group of its own, so that breaking off a wait for it stops all of it, and starts with
// no signal blocked and SIGPIPE and SIGXFSZ at their defaults, whatever the program blocks or
// ignores (a resize, a pipe that has closed).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "pc/file_handle.h"
#include "pc/printer.h"

namespace domira {

class PrinterCommand {
 public:
  static constexpr int kForever = -1;
  static constexpr int kWaitStepMs = 50;

  explicit PrinterCommand(std::string command) : command_(std::move(command)) {}
  ~PrinterCommand();
  PrinterCommand(const PrinterCommand&) = delete;
  PrinterCommand& operator=(const PrinterCommand&) = delete;

  const std::string& text() const { return command_; }
  bool running() const { return child_ >= 0; }

  // Starts the command reading from `input`; the fault when it could not be started.
  std::optional<PrinterFault> start(int input);
  // Waits up to `ms` (kForever: until it ends or `breakOff` says to stop waiting) for the
  // command to end; its wait status, or nothing while it still runs.
  std::optional<int> waitForEnd(int ms, const std::function<bool()>& breakOff = {});
  // Stops the whole command: asked first, then forced.
  void stop();
  // Waits for the command to end, however long it takes.
  void finish();

  PrinterFault fault(std::string cause) const { return PrinterFault{command_, std::move(cause)}; }
  // Why a command that ended with this wait status failed, in the last line of its
  // standard error when it wrote one ("lp: The printer or class does not exist. (exit
  // code 1)"); none when it succeeded.
  std::optional<PrinterFault> faultOfEnd(int status) const;
  PrinterFault brokenOff() const { return fault("Ctrl-Break: printer command stopped"); }
  // Waits for the command to end, stopping it when `breakOff` says so: the fault of its
  // end or of the break, or none when it succeeded.
  std::optional<PrinterFault> awaitEnd(const std::function<bool()>& breakOff);

 private:
  std::string command_;
  pid_t child_ = -1;
  FileHandle errors_;  // the last run's standard error, in memory
};

}  // namespace domira
