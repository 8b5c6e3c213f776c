#include "printers/pdf_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "pc/durable_replace.h"
#include "pc/error_kind.h"
#include "pc/file_handle.h"
#include "pc/file_io.h"
#include "pc/output_place.h"
#include "pdf/pdf_renderer.h"
#include "printers/one_job_per_report.h"
#include "printers/printer_command.h"

namespace domira {
namespace {

std::string fileCause(int error) {
  switch (errorKindOf(error)) {
    case ErrorKind::NotFound: return "Folder not found";
    case ErrorKind::AccessDenied: return "Access denied";
    case ErrorKind::NoSpace:
    case ErrorKind::Quota: return "Disk full";
    case ErrorKind::TooLarge: return "File too large";
    default: return "Cannot write the PDF";
  }
}

// home-inventory-20261222-101500
std::string documentName(const PrintJob& job, int copy) {
  std::string name = std::string(job.name) + "-" + fileTimeStamp(job.started);
  if (copy > 1) name += "-" + std::to_string(copy);
  return name + ".pdf";
}

// "home-inventory" reads "Home Inventory" in the viewer's title bar.
std::string titleOf(std::string_view name) {
  std::string title;
  bool wordStart = true;
  for (const char c : name) {
    if (c == '-') {
      title += ' ';
      wordStart = true;
    } else {
      title += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      wordStart = false;
    }
  }
  return title;
}

class PdfPrinter : public PrinterDevice {
 public:
  PdfPrinter(PdfDestination destination, const Paper& sheets, const OwnFiles& own, FileIo* io)
      : destination_(std::move(destination)), sheets_(sheets), own_(own), io_(io ? *io : realIo_),
        command_(destination_.where) {}
  ~PdfPrinter() override { discard(); }

  std::string madeDocument() const override { return made_; }

  void nextJob(const PrintJob& job) override {
    jobName_ = job.name;
    job_ = job;
    job_.name = jobName_;
  }

  // What can be known before the run: the folder is there to write in, the font is
  // installed.
  std::optional<PrinterFault> ready() {
    if (!fontChecked_) {
      try {
        printerFontGlyphs();
      } catch (const PrinterFontMissing&) {
        cannotDraw_ = "Font DejaVu Sans Mono not installed";
      } catch (const PdfLibraryMissing&) {
        cannotDraw_ = "PDF library not installed";
      }
      fontChecked_ = true;
    }
    if (!cannotDraw_.empty()) return fault(cannotDraw_);
    if (destination_.kind == PdfDestination::Kind::Command) return std::nullopt;
    std::filesystem::path folder = destination_.where;
    if (destination_.kind == PdfDestination::Kind::File) folder = folder.parent_path();
    if (folder.empty()) folder = ".";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return fault(fileCause(errno));
    if (!S_ISDIR(st.st_mode)) return fault(fileCause(ENOTDIR));
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return fault(fileCause(errno));
    return std::nullopt;
  }

  std::optional<PrinterFault> open() override {
    discard();
    made_.clear();
    if (auto f = openFile()) return f;
    const Paper paper = job_.media == PrintMedia::Labels ? labelStock() : sheets_;
    try {
      renderer_ = makePdfRenderer(paper, [this](std::string_view bytes) { take(bytes); }, titleOf(job_.name));
    } catch (const PrinterFontMissing&) {
      discard();
      return fault("Font DejaVu Sans Mono not installed");
    } catch (const PdfLibraryMissing&) {
      discard();
      return fault("PDF library not installed");
    }
    return std::nullopt;
  }

  std::optional<PrinterFault> write(std::string_view bytes) override {
    if (!renderer_) return fault("Printer not open");
    renderer_->print(bytes);
    return drain();
  }

  // The bytes were drawn when they were written; only the PDF the file would not take
  // is left to send.
  std::optional<PrinterFault> retryWrite(std::string_view) override { return drain(); }

  // Each step is done once: a retry after a fault goes on from the step that failed.
  std::optional<PrinterFault> close() override {
    if (!broken_.empty()) return fault(broken_);
    if (renderer_) {
      renderer_->finish();
      renderer_.reset();
    }
    if (auto f = drain()) return f;
    if (file_.isOpen()) {
      if (destination_.kind == PdfDestination::Kind::Command) {
        ::lseek(file_.fd(), 0, SEEK_SET);
        if (auto f = command_.start(file_.fd())) return f;
        if (auto f = command_.awaitEnd([this] { return waitBrokenOff(); })) return f;
      }
      // What says it made a PDF has it on the disk: its bytes flushed before it is
      // closed (a pipe has nothing to flush), then its name.
      const int flushed = destination_.kind == PdfDestination::Kind::Command ? 0 : io_.sync(file_.fd());
      int error = flushed < 0 && flushed != -EINVAL ? -flushed : 0;
      if (const int r = file_.close(); r < 0 && r != -EINTR && error == 0) error = -r;
      // Bytes that may not have reached the disk never take the name: the run is lost.
      if (error != 0) return lose(fileCause(error));
    }
    if (!temporary_.empty()) {
      // The whole PDF waits under its temporary name for a retry.
      if (const int r = io_.rename(temporary_, target_); r < 0) return fault(fileCause(-r));
      temporary_.clear();
      claimed_.clear();
    }
    // The PDF is whole under its name: a retry flushes the folder again.
    if (!target_.empty()) {
      if (const int error = flushDirectoryOf(io_, target_)) return fault(fileCause(error));
      target_.clear();
    }
    made_ = making_;
    return std::nullopt;
  }

 private:
  PrinterFault fault(std::string cause) const { return PrinterFault{destination_.where, std::move(cause)}; }

  std::optional<PrinterFault> openFile() {
    switch (destination_.kind) {
      case PdfDestination::Kind::Directory:
        // The first free name is taken by an empty file, and the PDF written beside it
        // takes its place when whole.
        for (int copy = 1;; ++copy) {
          const auto path = std::filesystem::path(destination_.where) / documentName(job_, copy);
          int error = 0;
          const FileHandle claim = domira::openFile(io_, path, OpenMode::New, error);
          if (error == -EEXIST) continue;
          if (error < 0) return fault(fileCause(-error));
          claimed_ = path.string();
          making_ = path.string();
          return writeBeside(path);
        }
      case PdfDestination::Kind::File: {
        if (own_.reachedBy(destination_.where)) return fault("A file of the data directory");
        // Written beside the file and put in its place when done, so that the last
        // complete PDF stays until the new one is.
        const OutputPlace place = outputPlace(destination_.where);
        making_ = destination_.where;
        if (place.inPlace) {
          // A pipe that nobody reads is a fault at once, not a wait with no way out.
          const int fd = io_.openToWrite(place.path, StreamMode{.noWait = true});
          if (fd < 0) return fault(fileCause(-fd));
          file_ = FileHandle(io_, fd);
          ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
          return std::nullopt;
        }
        return writeBeside(place.path);
      }
      case PdfDestination::Kind::Command: {
        // Kept until the command has read it, so that a retry can give it again.
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/domira-XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return fault(fileCause(errno));
        ::close(fd);
        // Reopened through the file system, which writes it; nameless once open.
        int error = 0;
        file_ = domira::openFile(io_, name, OpenMode::Existing, error);
        io_.remove(name);
        if (error < 0) return fault(fileCause(-error));
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // The PDF for `place` is written under a temporary name beside it.
  std::optional<PrinterFault> writeBeside(const std::filesystem::path& place) {
    const std::filesystem::path temporary = temporaryBeside(place);
    int error = 0;
    file_ = domira::openFile(io_, temporary, OpenMode::New, error);
    if (error < 0) {
      discard();
      return fault(fileCause(-error));
    }
    temporary_ = temporary.string();
    target_ = place;
    return std::nullopt;
  }

  // A fault that loses the run: its files go, and a retry gives the same fault.
  PrinterFault lose(std::string cause) {
    discard();
    broken_ = cause;
    return fault(std::move(cause));
  }

  // The PDF goes to the file as it is made; what the file will not take now waits.
  void take(std::string_view bytes) {
    if (!backlog_.empty()) {
      backlog_.append(bytes);
      return;
    }
    while (!bytes.empty()) {
      const long n = io_.writeOn(file_.fd(), bytes.data(), bytes.size());
      if (n <= 0) {
        backlogError_ = n < 0 ? static_cast<int>(-n) : EIO;
        backlog_.assign(bytes);
        return;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  std::optional<PrinterFault> drain() {
    if (backlog_.empty()) return std::nullopt;
    std::string waiting;
    waiting.swap(backlog_);
    take(waiting);
    if (backlog_.empty()) return std::nullopt;
    return fault(fileCause(backlogError_));
  }

  // Drops a run that was never closed, and its unfinished file.
  void discard() {
    renderer_.reset();
    backlog_.clear();
    broken_.clear();
    file_.close();
    if (!temporary_.empty()) io_.remove(temporary_);
    temporary_.clear();
    if (!claimed_.empty()) io_.remove(claimed_);
    claimed_.clear();
    target_.clear();
  }

  const PdfDestination destination_;
  const Paper sheets_;
  const OwnFiles own_;
  RealFileIo realIo_;
  FileIo& io_;
  PrinterCommand command_;  // for a PDF given to a command
  std::string jobName_ = "report";
  PrintJob job_{jobName_, PrintMedia::Sheets, {}};
  bool fontChecked_ = false;
  std::string cannotDraw_;  // why no PDF can be drawn here at all
  FileHandle file_;
  std::string claimed_;    // the empty file that holds a new name in a folder until the PDF takes it
  std::string broken_;     // why this run's PDF was lost
  std::string temporary_;  // the file written until it takes the place of the one named
  std::filesystem::path target_;  // that place: the named file, a symbolic link followed
  std::unique_ptr<PdfRenderer> renderer_;
  std::string backlog_;
  int backlogError_ = 0;
  std::string making_, made_;  // the file of this run, and of the last whole one
};

}  // namespace

Paper paperNamed(std::string_view name) {
  std::string lower;
  for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.empty() || lower == "letter") return letterPaper();
  if (lower == "a4") return a4Paper();
  throw BadPrinterSetting("DOMIRA_PAPER must be letter or a4, not \"" + std::string(name) + "\"");
}

PdfDestination pdfPath(std::string path) {
  const bool file = path.size() > 4 && path.ends_with(".pdf");
  return {file ? PdfDestination::Kind::File : PdfDestination::Kind::Directory, std::move(path)};
}

std::unique_ptr<PrinterDevice> pdfPrinter(PdfDestination destination, const Paper& sheets, const OwnFiles& own,
                                          FileIo* io) {
  auto printer = std::make_unique<PdfPrinter>(std::move(destination), sheets, own, io);
  PdfPrinter* device = printer.get();
  return std::make_unique<OneJobPerReport>(std::move(printer), [device] { return device->ready(); });
}

}  // namespace domira
