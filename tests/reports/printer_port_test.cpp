// The real printer devices: a file or device path, a command fed through a pipe, and the
// default file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "reports/expected_print.h"
#include "reports/printed_reports.h"
#include "printers/printer_port.h"
#include "reports/report_program.h"
#include "testing/faulty_file_io.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

std::string allByteValues() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// One run: open, each chunk, close; the first fault, if any.
std::optional<PrinterFault> printRun(PrinterDevice& device, std::initializer_list<std::string_view> chunks) {
  if (auto f = device.open()) return f;
  for (std::string_view chunk : chunks)
    if (auto f = device.write(chunk)) {
      device.close();
      return f;
    }
  return device.close();
}

TEST(PrinterPort, APathAppendsEveryByteUnchangedToAFileItCreatesForItsOwnerOnly) {
  TempDirectory dir;
  const auto path = dir.path() / "printer.out";
  auto device = printerFor(path.string());
  const std::string bytes = allByteValues();
  EXPECT_FALSE(printRun(*device, {bytes}));
  EXPECT_FALSE(printRun(*device, {"\r\n", bytes}));
  EXPECT_EQ(contentsOf(path), bytes + "\r\n" + bytes);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PrinterPort, FaultsOfAPathNameTheDeviceAndAnHonestCause) {
  TempDirectory dir;
  const std::string missing = (dir.path() / "no-such-dir" / "lp").string();
  const auto openFault = printerFor(missing)->open();
  ASSERT_TRUE(openFault);
  EXPECT_EQ(openFault->device, missing);
  EXPECT_EQ(openFault->cause, "Printer not found");

  if (access("/dev/full", W_OK) == 0) {
    // A device that is full is how the printer drivers report a printer out of paper.
    auto full = printerFor("/dev/full");
    ASSERT_FALSE(full->open());
    const auto writeFault = full->write("\r");
    ASSERT_TRUE(writeFault);
    EXPECT_EQ(writeFault->device, "/dev/full");
    EXPECT_EQ(writeFault->cause, "Printer out of paper");
    EXPECT_FALSE(full->close());
  }
}

TEST(PrinterPort, APipeFeedsEachRunToTheCommand) {
  TempDirectory dir;
  const auto out = dir.path() / "piped";
  auto device = printerFor("|cat >> '" + out.string() + "'");
  const std::string bytes = allByteValues();
  EXPECT_FALSE(printRun(*device, {bytes, "\f"}));
  EXPECT_FALSE(printRun(*device, {"\r\n"}));
  EXPECT_EQ(contentsOf(out), bytes + "\f\r\n");
}

TEST(PrinterPort, ACommandThatFailsIsAFaultAtTheClose) {
  auto device = printerFor("|cat > /dev/null; exit 3");
  const auto fault = printRun(*device, {"\f"});
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->device, "cat > /dev/null; exit 3");
  EXPECT_EQ(fault->cause, "Printer command failed (exit code 3)");
  // The next run starts afresh.
  EXPECT_TRUE(printRun(*device, {"\f"}));
  EXPECT_FALSE(printRun(*printerFor("|cat > /dev/null"), {"\f"}));
}

// A failing command's own reason is its last line of standard error (as lp says "The
// printer or class does not exist"), made printable; blank lines after it do not count.
TEST(PrinterPort, ACommandThatFailsSaysItsOwnReason) {
  const struct {
    const char* command;
    const char* cause;
  } cases[] = {
      {"|cat > /dev/null; echo 'lp: starting' >&2; echo 'lp: The printer or class does not exist.' >&2; exit 1",
       "lp: The printer or class does not exist. (exit code 1)"},
      {"|cat > /dev/null; printf 'caf\\303\\251 \\033[31mred\\n\\n  \\n' >&2; exit 2", "caf?? ?[31mred (exit code 2)"},
      {"|cat > /dev/null; no-such-printer-command-here", "sh: 1: no-such-printer-command-here: not found (exit code 127)"},
  };
  for (const auto& c : cases) {
    auto device = printerFor(c.command);
    const auto fault = printRun(*device, {"\f"});
    ASSERT_TRUE(fault) << c.command;
    EXPECT_EQ(fault->cause, c.cause);
  }
}

TEST(PrinterPort, ACommandThatStopsReadingIsAFaultNotTheEndOfTheProgram) {
  auto device = printerFor("|exec 0<&-; sleep 0");
  ASSERT_FALSE(device->open());
  // More than a pipe holds, so the write meets the closed end whenever the shell gets there.
  const auto fault = device->write(std::string(1 << 20, 'x'));
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->cause, "Printer command stopped reading");
  device->close();
}

// The command's exit code is the cause, whether the write meets the closed pipe first
// or the close finds the command ended.
TEST(PrinterPort, ACommandThatExitsWithAnErrorIsReportedByItsExitCode) {
  for (const size_t size : {size_t{1}, size_t{1} << 20}) {
    auto device = printerFor("|false");
    const auto fault = printRun(*device, {std::string(size, 'x')});
    ASSERT_TRUE(fault) << size;
    EXPECT_EQ(fault->cause, "Printer command failed (exit code 1)") << size;
  }
}

TEST(PrinterPort, TheCommandStartsWithNoSignalBlockedOrIgnored) {
  TempDirectory dir;
  const std::string out = (dir.path() / "status").string();
  sigset_t blocked, saved;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGWINCH);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, &saved);
  const auto savedPipe = std::signal(SIGPIPE, SIG_IGN);
  auto device = printerFor("|cat > /dev/null; grep -E '^Sig(Blk|Ign)' /proc/self/status > '" + out + "'");
  EXPECT_FALSE(printRun(*device, {"x"}));
  EXPECT_FALSE(printRun(*device, {"y"}));  // the second start, with SIGPIPE ignored by the first
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  std::signal(SIGPIPE, savedPipe);
  std::istringstream lines(contentsOf(out));
  std::string name, mask;
  lines >> name >> mask;
  EXPECT_EQ(name + mask, "SigBlk:0000000000000000");
  lines >> name >> mask;
  const unsigned long long ignored = std::stoull(mask, nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << mask;
}

// A command that never reads, or never ends: the wait for it is asked about in steps,
// and breaking it off stops the command and gives a fault.
TEST(PrinterPort, BreakingOffTheWaitForACommandStopsItAndIsAFault) {
  TempDirectory dir;
  const std::string pidFile = (dir.path() / "pid").string();
  struct Case {
    std::string command;
    size_t bytes;
  };
  const Case cases[] = {
      {"echo $$ > '" + pidFile + "'; exec sleep 600", size_t{1} << 20},  // the pipe fills up
      {"echo $$ > '" + pidFile + "'; cat > /dev/null; exec sleep 600", 10},  // the close waits
  };
  for (const Case& c : cases) {
    auto device = printerFor("|" + c.command);
    int asked = 0;
    device->whileWaiting([&] { return ++asked == 5; });
    const auto fault = printRun(*device, {std::string(c.bytes, 'x')});
    ASSERT_TRUE(fault) << c.command;
    EXPECT_EQ(fault->cause, "Ctrl-Break: printer command stopped");
    EXPECT_EQ(asked, 5);
    const pid_t pid = std::stoi(contentsOf(pidFile));
    EXPECT_NE(::kill(pid, 0), 0) << "the command is stopped";
  }
}

// A named pipe as the printer: no reader is a printer off-line, not a wait for ever; a
// reader that takes nothing keeps the write waiting until the user breaks it off.
TEST(PrinterPort, ANamedPipeWithoutAReaderIsOffLineAndAStalledOneCanBeBrokenOff) {
  TempDirectory dir;
  const std::string fifo = (dir.path() / "printer").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto device = printerFor(fifo);
  const auto noReader = device->open();
  ASSERT_TRUE(noReader);
  EXPECT_EQ(noReader->cause, "Printer off-line");

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int asked = 0;
  device->whileWaiting([&] { return ++asked == 3; });
  ASSERT_FALSE(device->open());
  const auto stalled = device->write(std::string(size_t{1} << 20, 'x'));
  ASSERT_TRUE(stalled);
  EXPECT_EQ(stalled->cause, "Ctrl-Break: printing broken off");
  EXPECT_EQ(asked, 3);
  device->close();
  ::close(reader);
}

TEST(PrinterPort, RetryAfterAFailedCommandRunsItAgainOverTheWholeRun) {
  TempDirectory dir;
  const std::string flag = (dir.path() / "flag").string();
  const std::string out = (dir.path() / "out").string();
  auto device = printerFor("|if [ -e '" + flag + "' ]; then cat > '" + out + "'; else touch '" + flag +
                           "'; cat > /dev/null; exit 1; fi");
  ASSERT_FALSE(device->open());
  ASSERT_FALSE(device->write("first "));
  ASSERT_FALSE(device->write("second"));
  ASSERT_TRUE(device->close());
  EXPECT_FALSE(device->close());  // the retry
  EXPECT_EQ(contentsOf(out), "first second");
}

// A write cut short by the file size limit: a retry sends only the rest, while a new
// write of the same bytes (after the user chose Ignore) goes out whole.
TEST(PrinterPort, ARetryOfAWriteCutShortSendsOnlyTheRestAndANewWriteSendsAll) {
  TempDirectory dir;
  const std::string path = (dir.path() / "out").string();
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto limitTo = [&](rlim_t bytes) {
    rlimit l = saved;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  };
  auto device = printerFor(path);
  ASSERT_FALSE(device->open());
  limitTo(4);
  ASSERT_TRUE(device->write("ABCDEF"));
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(device->retryWrite("ABCDEF"));
  EXPECT_EQ(contentsOf(path), "ABCDEF");

  limitTo(8);
  ASSERT_TRUE(device->write("GHIJ"));  // "GH" goes out, then the limit
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(device->write("GHIJ"));  // ignored: the next line, whole
  EXPECT_FALSE(device->close());
  EXPECT_EQ(contentsOf(path), "ABCDEFGHGHIJ");
}

// The report file through the file layer: a disk that fills in the middle of a write is
// said as such, and the retry adds only what had not gone out.
TEST(PrinterPort, AFullDiskUnderTheReportFileIsSaidAndTheRetryAddsOnlyTheRest) {
  TempDirectory dir;
  FaultyFileIo io;
  io.strikeAt(1, FaultyFileIo::Fault::ShortWrite);  // "ABC" stored, then the disk is full
  auto device = printerFor("", OwnFiles(dir.path(), [](std::string_view) { return false; }), "", &io);
  ASSERT_FALSE(device->open());
  const auto fault = device->write("ABCDEF");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->cause, "Disk full");
  EXPECT_FALSE(device->retryWrite("ABCDEF"));
  EXPECT_FALSE(device->close());
  EXPECT_EQ(contentsOf(dir.path() / "DOMIRA.PRN"), "ABCDEF");
}

TEST(PrinterPort, UnsetItAppendsToDomiraPrnInTheCurrentDirectory) {
  TempDirectory dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  unsetenv("DOMIRA_PRINTER");
  EXPECT_FALSE(printRun(*printerFromEnvironment(), {"one\r"}));
  setenv("DOMIRA_PRINTER", "", 1);
  EXPECT_FALSE(printRun(*printerFromEnvironment(), {"two\r"}));
  setenv("DOMIRA_PRINTER", "other.prn", 1);
  EXPECT_FALSE(printRun(*printerFromEnvironment(), {"three\r"}));
  unsetenv("DOMIRA_PRINTER");
  std::filesystem::current_path(previous);
  EXPECT_EQ(contentsOf(dir.path() / "DOMIRA.PRN"), "one\rtwo\r");
  EXPECT_EQ(contentsOf(dir.path() / "other.prn"), "three\r");
}

TEST(PrinterPort, AReportToAMissingDirectoryShowsThePromptAndFailGivesUpTheRun) {
  TempDirectory dir;
  const std::string missing = (dir.path() / "gone" / "printer").string();
  auto device = printerFor(missing);
  ReportProgram p(device.get());
  p.answerEveryPromptWith(charKey('F'));
  PRNT_LABELS(p.ctx);
  ASSERT_EQ(p.waitScreens.size(), 1u);
  EXPECT_NE(p.waitScreens[0].find("Error on " + missing.substr(0, 40)), std::string::npos);
  EXPECT_NE(p.waitScreens[0].find("Printer not found"), std::string::npos);
}

TEST(PrinterPort, AReportThroughACommandThatFailsOffersTheChoicesAtTheEnd) {
  TempDirectory dir;
  const std::string out = (dir.path() / "labels").string();
  auto device = printerFor("|cat > '" + out + "'; exit 3");
  ReportProgram p(device.get());
  p.answerEveryPromptWith(charKey('i'));
  PRNT_LABELS(p.ctx);
  // One job: the leading CR goes with the labels, and the choices come once, at the end.
  ASSERT_EQ(p.waitScreens.size(), 1u);
  EXPECT_NE(p.waitScreens[0].find("Printer command failed (exit code 3)"), std::string::npos);
  EXPECT_EQ(contentsOf(out), "\r\r\r\r\r");
}

}  // namespace
}  // namespace domira::testing
