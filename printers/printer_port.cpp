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
#include "pc/file_handle.h"
#include "pc/file_io.h"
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
  FilePrinter(std::string path, const OwnFiles& own, bool followLinks, FileIo* io)
      : path_(std::move(path)), own_(own), followLinks_(followLinks), io_(io ? *io : realIo_) {}

  std::optional<PrinterFault> open() override {
    if (file_.isOpen()) return std::nullopt;
    if (own_.reachedBy(path_)) return fault(path_, kOwnFileCause);
    // Without blocking: a pipe with no reader is off-line rather than a wait for ever, and
    // a device that takes its bytes slowly is waited on in steps the user can break off.
    const int fd =
        io_.openToWrite(path_, StreamMode{.create = true, .append = true, .followLink = followLinks_, .noWait = true});
    if (fd < 0) return fault(path_, openCause(-fd));
    file_ = FileHandle(io_, fd);
    struct stat st {};
    isDevice_ = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
    interruptedDone_ = 0;
    return std::nullopt;
  }

  std::optional<PrinterFault> write(std::string_view bytes) override { return writeFrom(bytes, 0); }

  // What had gone out before the fault is not sent twice.
  std::optional<PrinterFault> retryWrite(std::string_view bytes) override {
    return writeFrom(bytes, std::min(interruptedDone_, bytes.size()));
  }

  std::optional<PrinterFault> close() override {
    if (!file_.isOpen()) return std::nullopt;
    if (const int r = file_.close(); r < 0 && r != -EINTR) return fault(path_, writeCause(-r));
    return std::nullopt;
  }

 private:
  std::optional<PrinterFault> writeFrom(std::string_view bytes, size_t done) {
    if (!file_.isOpen()) return fault(path_, "Printer not open");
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
      const long n = io_.writeOn(file_.fd(), bytes.data() + done, bytes.size() - done);
      if (n == -EAGAIN) {
        pollfd ready{file_.fd(), POLLOUT, 0};
        ::poll(&ready, 1, PrinterCommand::kWaitStepMs);
        if (waitBrokenOff()) return ECANCELED;
        continue;
      }
      if (n < 0) return static_cast<int>(-n);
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
  RealFileIo realIo_;
  FileIo& io_;
  FileHandle file_;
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
    if (!input_.isOpen()) return command_.fault("Printer command not running");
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
    const FileHandle commandEnd(fds[0]);
    FileHandle ourEnd(fds[1]);
    if (auto fault = command_.start(commandEnd.fd())) return fault;
    input_ = std::move(ourEnd);
    // The pipe is written without blocking, so that a full pipe is waited on in steps in
    // which the user can break the wait off.
    ::fcntl(input_.fd(), F_SETFL, ::fcntl(input_.fd(), F_GETFL) | O_NONBLOCK);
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
      const ssize_t n = ::write(input_.fd(), bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return commandStoppedReading();
      pollfd ready{input_.fd(), POLLOUT, 0};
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
    if (!input_.isOpen()) return;
    input_.close();
    sigaction(SIGPIPE, &savedPipeAction_, nullptr);
  }

  // Ends the command's input and waits for it, however long it takes.
  void finish() {
    closeInput();
    command_.finish();
  }

  PrinterCommand command_;
  FileHandle input_;  // the pipe's end the report is written into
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
                                          std::string_view paper, FileIo* io) {
  if (setting.empty())
    return std::make_unique<FilePrinter>((dataDirectory.directory() / kDefaultPrinterFile).string(), dataDirectory, false,
                                         io);
  if (setting.front() == '|')
    return std::make_unique<OneJobPerReport>(std::make_unique<PipePrinter>(namedAfter(setting, 1, "command")));
  if (setting.starts_with("pdf:"))
    return pdfPrinter(pdfPath(namedAfter(setting, 4, "file or folder")), paperNamed(paper), dataDirectory, io);
  if (setting.starts_with("pdf|"))
    return pdfPrinter({PdfDestination::Kind::Command, namedAfter(setting, 4, "command")}, paperNamed(paper), dataDirectory,
                      io);
  return std::make_unique<FilePrinter>(std::string(setting), dataDirectory, true, io);
}

std::unique_ptr<PrinterDevice> printerFromEnvironment(const OwnFiles& dataDirectory) {
  const char* setting = std::getenv("DOMIRA_PRINTER");
  const char* paper = std::getenv("DOMIRA_PAPER");
  return printerFor(setting ? setting : "", dataDirectory, paper ? paper : "");
}

}  // namespace domira
