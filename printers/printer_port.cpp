#include "printers/printer_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "pc/error_kind.h"
#include "printers/one_job_per_report.h"
#include "printers/pdf_printer.h"
#include "printers/printer_command.h"

namespace domira {
namespace {

std::optional<PrinterFault> fault(const std::string& device, std::string cause) {
  return PrinterFault{device, std::move(cause)};
}

constexpr const char* kOwnFileCause = "A file of the data directory";

// A file or a device such as /dev/usb/lp0; the bytes are appended unchanged.
class FilePrinter : public PrinterDevice {
 public:
  // `followLinks` is off for the default file in the data directory: a link planted under
  // its name would send the reports elsewhere.
  FilePrinter(std::string path, const OwnFiles& own, bool followLinks)
      : path_(std::move(path)), own_(own), followLinks_(followLinks) {}
  ~FilePrinter() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::optional<PrinterFault> open() override {
    if (fd_ >= 0) return std::nullopt;
    if (own_.reachedBy(path_)) return fault(path_, kOwnFileCause);
    // Without blocking: a pipe with no reader is off-line rather than a wait for ever, and
    // a device that takes its bytes slowly is waited on in steps the user can break off.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLinks_ ? 0 : O_NOFOLLOW),
                 0600);
    if (fd_ < 0) return fault(path_, openCause(errno));
    struct stat st {};
    isDevice_ = ::fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode);
    interruptedDone_ = 0;
    return std::nullopt;
  }

  std::optional<PrinterFault> write(std::string_view bytes) override { return writeFrom(bytes, 0); }

  // What had gone out before the fault is not sent twice.
  std::optional<PrinterFault> retryWrite(std::string_view bytes) override {
    return writeFrom(bytes, std::min(interruptedDone_, bytes.size()));
  }

  std::optional<PrinterFault> close() override {
    if (fd_ < 0) return std::nullopt;
    const int r = ::close(fd_);
    const int error = errno;
    fd_ = -1;
    if (r < 0 && error != EINTR) return fault(path_, writeCause(error));
    return std::nullopt;
  }

 private:
  std::optional<PrinterFault> writeFrom(std::string_view bytes, size_t done) {
    if (fd_ < 0) return fault(path_, "Printer not open");
    interruptedDone_ = 0;
    if (const int error = writeAll(bytes, done)) {
      interruptedDone_ = done;
      return fault(path_, writeCause(error));
    }
    return std::nullopt;
  }

  // Sends all of `bytes` from `done` on. Returns 0, or the errno of the failure (ECANCELED
  // when the user broke the wait off) with `done` telling how far it got.
  int writeAll(std::string_view bytes, size_t& done) {
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd ready{fd_, POLLOUT, 0};
        ::poll(&ready, 1, PrinterCommand::kWaitStepMs);
        if (waitBrokenOff()) return ECANCELED;
        continue;
      }
      if (n < 0) return errno;
      if (n == 0) return EIO;
      done += static_cast<size_t>(n);
    }
    return 0;
  }

  static std::string openCause(int error) {
    switch (errorKindOf(error)) {
      case ErrorKind::NotFound: return "Printer not found";
      case ErrorKind::AccessDenied: return "Printer access denied";
      case ErrorKind::DeviceGone: return "Printer off-line";
      case ErrorKind::NoSpace:
      case ErrorKind::Quota: return "Disk full";
      case ErrorKind::Link: return "Printer file is a link";
      default: return "Cannot open the printer";
    }
  }

  // The printer drivers report a printer without paper as a full device.
  std::string writeCause(int error) const {
    switch (errorKindOf(error)) {
      case ErrorKind::NoSpace:
      case ErrorKind::Quota: return isDevice_ ? "Printer out of paper" : "Disk full";
      case ErrorKind::DeviceGone: return "Printer off-line";
      case ErrorKind::BrokenOff: return "Ctrl-Break: printing broken off";
      default: return "Printer write failed";
    }
  }

  std::string path_;
  const OwnFiles own_;
  const bool followLinks_;
  int fd_ = -1;
  bool isDevice_ = false;
  size_t interruptedDone_ = 0;  // how much of the write that failed had gone out
};

// A command (printer_command.h) run for each report run, reading the report through a
// pipe.
//
// A pipe cannot take bytes back, so a retry after the command failed runs it again and
// sends it the whole run so far; the device keeps a copy of the run's bytes for that.
class PipePrinter : public PrinterDevice {
 public:
  explicit PipePrinter(std::string command) : command_(std::move(command)) {}
  ~PipePrinter() override { finish(); }

  std::optional<PrinterFault> open() override {
    finish();
    sent_.clear();
    retry_ = Retry::None;
    return start();
  }

  std::optional<PrinterFault> write(std::string_view bytes) override {
    retry_ = Retry::None;
    if (fd_ < 0) return command_.fault("Printer command not running");
    if (auto f = sendToCommand(bytes)) return f;
    sent_.append(bytes);
    return std::nullopt;
  }

  // The command that stopped reading is run again over the run so far, then given the bytes.
  std::optional<PrinterFault> retryWrite(std::string_view bytes) override {
    if (auto f = restart()) return f;
    return write(bytes);
  }

  std::optional<PrinterFault> close() override {
    if (retry_ == Retry::Close) {
      if (auto f = restart()) return f;
    }
    retry_ = Retry::None;
    if (!command_.running()) return std::nullopt;
    closeInput();
    if (auto f = command_.awaitEnd([this] { return waitBrokenOff(); })) {
      retry_ = Retry::Close;
      return f;
    }
    sent_.clear();
    return std::nullopt;
  }

 private:
  enum class Retry { None, Close };

  std::optional<PrinterFault> start() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return command_.fault("Cannot start the printer command");
    auto fault = command_.start(fds[0]);
    ::close(fds[0]);
    if (fault) {
      ::close(fds[1]);
      return fault;
    }
    fd_ = fds[1];
    // The pipe is written without blocking, so that a full pipe is waited on in steps in
    // which the user can break the wait off.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // A command that stops reading must give a fault, not end the program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &savedPipeAction_);
    return std::nullopt;
  }

  // Runs the command again over everything this run has sent so far.
  std::optional<PrinterFault> restart() {
    finish();
    if (auto f = start()) return f;
    return sendToCommand(sent_);
  }

  // Writes all of `bytes`, waiting while the pipe is full.
  std::optional<PrinterFault> sendToCommand(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return commandStoppedReading();
      pollfd ready{fd_, POLLOUT, 0};
      ::poll(&ready, 1, PrinterCommand::kWaitStepMs);
      if (waitBrokenOff()) {
        closeInput();
        command_.stop();
        return command_.brokenOff();
      }
    }
    return std::nullopt;
  }

  // The command closed its input. When it has ended, or ends at once, its end tells why.
  std::optional<PrinterFault> commandStoppedReading() {
    closeInput();
    const std::optional<int> status = command_.waitForEnd(200);
    const PrinterFault stopped = command_.fault("Printer command stopped reading");
    if (!status) return stopped;
    if (auto f = command_.faultOfEnd(*status)) return f;
    return stopped;
  }

  // With the pipe closed no write can meet a reader that has gone.
  void closeInput() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    sigaction(SIGPIPE, &savedPipeAction_, nullptr);
  }

  // Ends the command's input and waits for it, however long it takes.
  void finish() {
    closeInput();
    command_.finish();
  }

  PrinterCommand command_;
  int fd_ = -1;
  std::string sent_;
  Retry retry_ = Retry::None;
  struct sigaction savedPipeAction_ {};
};

}  // namespace

namespace {

// What follows a prefix: a command or a place; nothing, or only blanks, is no setting.
std::string namedAfter(std::string_view setting, size_t prefix, const char* what) {
  const std::string_view rest = setting.substr(prefix);
  if (rest.find_first_not_of(" \t") == std::string_view::npos)
    throw BadPrinterSetting("the printer setting \"" + std::string(setting) + "\" names no " + what);
  return std::string(rest);
}

}  // namespace

std::unique_ptr<PrinterDevice> printerFor(std::string_view setting, const OwnFiles& dataDirectory,
                                          std::string_view paper) {
  if (setting.empty())
    return std::make_unique<FilePrinter>((dataDirectory.directory() / kDefaultPrinterFile).string(), dataDirectory, false);
  if (setting.front() == '|')
    return std::make_unique<OneJobPerReport>(std::make_unique<PipePrinter>(namedAfter(setting, 1, "command")));
  if (setting.starts_with("pdf:"))
    return pdfPrinter(pdfPath(namedAfter(setting, 4, "file or folder")), paperNamed(paper), dataDirectory);
  if (setting.starts_with("pdf|"))
    return pdfPrinter({PdfDestination::Kind::Command, namedAfter(setting, 4, "command")}, paperNamed(paper), dataDirectory);
  return std::make_unique<FilePrinter>(std::string(setting), dataDirectory, true);
}

std::unique_ptr<PrinterDevice> printerFromEnvironment(const OwnFiles& dataDirectory) {
  const char* setting = std::getenv("DOMIRA_PRINTER");
  const char* paper = std::getenv("DOMIRA_PAPER");
  return printerFor(setting ? setting : "", dataDirectory, paper ? paper : "");
}

}  // namespace domira
