// export csv REGISTER [-o FILE], export xlsx REGISTER -o FILE, export vcard [--vcard-version V] [-o FILE]
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/attachment_export.h"
#include "cli/command.h"
#include "exchange/register_files.h"
#include "exchange/output_file.h"
#include "exchange/exports.h"
#include "exchange/registers.h"
#include "exchange/vcard_export.h"
#include "data/layouts.h"
#include "pc/file_handle.h"

namespace domira::cli {

using namespace domira::exchange;

namespace {

constexpr UsageLine kUsage[] = {
    {"export csv REGISTER [-o FILE]", "a register as CSV (UTF-8, RFC 4180)"},
    {"export xlsx REGISTER -o FILE", "a register as a workbook (xlsx)"},
    {"export vcard [-o FILE] [--vcard-version V]", "the address book as vCards"},
    {"export attachments -o DIR", "every attachment, a folder per record"},
};

// One command with four subcommands, of which exactly one is parsed. run() asks each subcommand
// whether it was the one, opens the register concerned and hands it to the writer for that format.
// The members hold the parsed arguments and are shared between the subcommands, so output_ is a
// file for three of them and a directory for attachments.
class ExportCommand : public Command {
 public:
  std::string_view name() const override { return "export"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  std::string_view notes() const override { return notes_; }

  void declare(CLI::App& command) override {
    command.require_subcommand(1);
    csv_ = command.add_subcommand("csv");
    csv_->add_option("REGISTER", register_)->required();
    csv_->add_option("-o", output_, "FILE");
    xlsx_ = command.add_subcommand("xlsx");
    xlsx_->add_option("REGISTER", register_)->required();
    xlsx_->add_option("-o", output_, "FILE")->required();
    vcard_ = command.add_subcommand("vcard");
    vcard_->add_option("-o", output_, "FILE");
    // The restriction is needed: run() dereferences the result of vcardVersionNamed() without
    // testing it.
    vcard_->add_option("--vcard-version", vcardVersion_, "3.0|4.0")->check(CLI::IsMember({"3.0", "4.0"}));
    attachments_ = command.add_subcommand("attachments");
    attachments_->add_option("-o", output_, "DIR")->required();
  }

  int run(const CommandRun& run) override {
    if (attachments_->parsed()) return exportAttachments(run, output_), kExitDone;
    if (csv_->parsed() || xlsx_->parsed()) {
      const auto file = registerNamed(register_);
      if (!file) throw WrongUsage("no register named '" + register_ + "' (" + registerNames() + ")");
      // writeXlsxResult() gives "-" no special meaning and would take it as the name of a file.
      if (xlsx_->parsed() && output_ == "-") throw WrongUsage("export xlsx needs a file: -o FILE");
      sayWhenNoDataFiles(run);
      CommandFile records(fileDef(*file), run.dataDirectory, CommandFile::Missing::Absent, run.err);
      if (csv_->parsed()) writeCsvResult(records, run);
      else writeXlsxResult(records, run);
    } else {
      sayWhenNoDataFiles(run);
      CommandFile addresses(fileDef(FileId::Address), run.dataDirectory, CommandFile::Missing::Absent, run.err);
      writeResult(outputFile(), run.own, run.out, vcardsOf(addresses, *vcardVersionNamed(vcardVersion_)));
    }
    return kExitDone;
  }

 private:
  // The list of names is broken over two lines: characters 0 to 42 stay on the first, character 43
  // gives way to the newline, and the rest starts at 44. When the registers change, both numbers
  // must be moved to a gap between names; a list shorter than 44 characters makes substr throw.
  // The text is a member because notes() returns a view of it.
  const std::string notes_ = "REGISTER is one of " + registerNames().substr(0, 43) + "\n" +
                             registerNames().substr(44) +
                             ".\n"
                             "-o FILE: the export into FILE, written whole or not at all; -o - (or no -o)\n"
                             "writes it to standard output.\n"
                             "CSV export: every live record in key order, then those the key leaves out;\n"
                             "money and numbers as plain whole numbers, dates as YYYY-MM-DD. A text cell\n"
                             "that would start with =, +, -, @, tab or CR gets a leading ' so that a\n"
                             "spreadsheet does not run it as a formula; import takes it off again.\n"
                             "xlsx export: text as text (leading zeros kept), money and numbers as\n"
                             "numbers, months and dates as dates; the header row frozen and filtered.\n"
                             "vCard export: version 4.0, or with --vcard-version 3.0 for the tools and\n"
                             "phones that read only 3.0; each card's UID comes from its first and last\n"
                             "name, so that it stays the same from one export to the next.\n";
  // Null until declare() has run, and owned by the parser: run() dereferences these pointers, so
  // it needs declare() first and a parser that is still alive.
  CLI::App* csv_ = nullptr;
  CLI::App* xlsx_ = nullptr;
  CLI::App* vcard_ = nullptr;
  CLI::App* attachments_ = nullptr;  // attachment_export.h
  std::string register_;
  std::string output_;
  std::string vcardVersion_ = "4.0";

  std::optional<std::filesystem::path> outputFile() const {
    return output_.empty() ? std::nullopt : std::optional<std::filesystem::path>(output_);
  }

  // A directory without a single data file is most likely not the data directory (a -d
  // forgotten): the export is still made, empty, and the user told why.
  static void sayWhenNoDataFiles(const CommandRun& run) {
    // Relies on the FileId values running from 0 to kFileCount - 1. The first file found ends the
    // search without a message.
    for (int i = 0; i < kFileCount; ++i)
      if (std::filesystem::exists(run.dataDirectory / fileDef(static_cast<FileId>(i)).diskName)) return;
    message(run.err, run.dataDirectory.string() +
                         " holds no data files, so there are no records to export (is -d DIR, or DOMIRA_DATA, "
                         "missing?)");
  }

  // The CSV goes out as it is made: into the -o file, which appears whole once done, or
  // onto standard output.
  void writeCsvResult(CommandFile& records, const CommandRun& run) const {
    const auto file = outputFile();
    if (!file || *file == "-") {
      // Comes before the first byte is written, since a file that standard output was redirected
      // to could not be put back afterwards.
      refuseOwnStandardOutput(run.own, run.out);
      writeCsv(records, [&](std::string_view piece) {
        if (std::fwrite(piece.data(), 1, piece.size(), run.out) != piece.size())
          throw CommandFailed(std::string("cannot write the standard output: ") + std::strerror(errno));
      });
      // fwrite may only have filled the stream's buffer, so an error such as a full disk can first
      // show here.
      if (std::fflush(run.out) != 0)
        throw CommandFailed(std::string("cannot write the standard output: ") + std::strerror(errno));
      return;
    }
    DurableFile out(*file, run.own);
    writeCsv(records, [&](std::string_view piece) { out.write(piece); });
    // Reached only when writeCsv() returned normally; an exception from it skips the commit.
    out.commit();
  }

  // The workbook is written through the file's descriptor, so that it too appears whole.
  // Its zip goes back to fill in each member's header, which a pipe or device cannot
  // take: there it is made in an unnamed temporary file first, then copied.
  void writeXlsxResult(CommandFile& records, const CommandRun& run) const {
    DurableFile out(output_, run.own);
    // Asks for the current position without moving it: this succeeds on a regular file and fails
    // on a pipe, which decides between writing directly and going through a temporary file.
    if (::lseek(out.fd(), 0, SEEK_CUR) >= 0) {
      writeXlsx(records, descriptorPath(out.fd()), output_);
    } else {
      const char* tmp = std::getenv("TMPDIR");
      // mkostemp replaces the six X in place, so name must be a writable string and afterwards
      // holds the real file name.
      std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/domira-xlsx-XXXXXX";
      const FileHandle made(::mkostemp(name.data(), O_CLOEXEC));
      if (!made.isOpen()) throw CommandFailed("cannot make a temporary file in " + name + ": " + std::strerror(errno));
      ::unlink(name.c_str());
      // The name is already unlinked, but the path through the descriptor still opens the file.
      // Its space is given back once the last descriptor closes, also when writing throws.
      writeXlsx(records, descriptorPath(made.fd()), output_);
      RealFileIo io;
      char buffer[1 << 16];
      long n = 0;
      // Each read names its own offset, so the descriptor's position does not matter. With full
      // reads, a workbook of 150000 bytes comes in pieces of 65536, 65536 and 18928; the next read
      // returns 0 and ends the loop.
      for (uint64_t at = 0; (n = io.read(made.fd(), buffer, sizeof buffer, at)) > 0; at += static_cast<uint64_t>(n))
        out.write({buffer, size_t(n)});
      // A negative count is the error number with its sign turned, so -5 is reported as error 5.
      // This must be tested before the commit, or a workbook cut short would be put in place.
      if (n < 0) throw CommandFailed(std::string("cannot read the workbook back: ") + std::strerror(static_cast<int>(-n)));
    }
    out.commit();
  }

  // Lets writeXlsx(), which is given a path, write to a file that is already open. It depends on
  // Linux's /proc, and the descriptor must stay open while the path is in use.
  static std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
};

}  // namespace

std::unique_ptr<Command> makeExportCommand() { return std::make_unique<ExportCommand>(); }

}  // namespace domira::cli
