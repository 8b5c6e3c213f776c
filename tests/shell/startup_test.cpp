// The start-up over the data files, through the real G_OPENFILES: the files made in an
// empty directory, opened again, a key file rebuilt, and the stop prompts of files that
// cannot be used.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "context/program_end.h"
#include "pc/file_io.h"
#include "shell/startup.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  return s;
}

// The real file system, noting what row 25 shows whenever a data file is opened and
// whenever a key file is replaced (as BUILD does first).
class WatchingFileIo : public RealFileIo {
 public:
  struct Sight {
    std::string text;
    uint8_t attribute;
    std::string row;  // the whole row, untrimmed
  };
  const CellScreen* screen = nullptr;
  std::vector<Sight> opening, rebuilding;

  int open(const std::filesystem::path& path, OpenMode mode) override {
    if (path.extension() == ".DAT") opening.push_back(row25());
    return RealFileIo::open(path, mode);
  }
  int remove(const std::filesystem::path& path) override {
    if (path.extension() == ".K01") rebuilding.push_back(row25());
    return RealFileIo::remove(path);
  }

 private:
  Sight row25() const { return {trimmed(screen->rowText(25)), screen->at(25, 1).attr, screen->rowText(25)}; }
};

// The text inside the stop prompt's window, its lines joined by blanks.
std::string promptMessage(const CellScreen& s) {
  std::string message;
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string bytes = s.rowBytes(row);
    const size_t left = bytes.find('\xBA'), right = bytes.rfind('\xBA');
    if (left == std::string::npos || left == right) continue;
    const std::string line = trimmed(bytes.substr(left + 1, right - left - 1));
    if (line.empty() || line.starts_with("Press Esc")) continue;
    message += (message.empty() ? "" : " ") + line;
  }
  return message;
}

class Startup : public ::testing::Test {
 protected:
  Startup() { io.screen = &program.ctx.screen; }
  void closeFiles() {
    for (const FileDef& def : kFiles) program.ctx.file(def.id).close();
  }
  std::filesystem::path path(const char* name) const { return program.dir.path() / name; }
  // Runs the start-up expecting a stop prompt: what the prompt says each time it waits.
  std::vector<std::string> promptsUntilQuit(std::initializer_list<Key> keys) {
    std::vector<std::string> shown;
    program.console.beforeKey = [&] { shown.push_back(promptMessage(program.ctx.screen)); };
    program.console.type(keys);
    EXPECT_THROW(program.run(G_OPENFILES), ProgramQuit);
    program.console.beforeKey = nullptr;
    return shown;
  }

  WatchingFileIo io;
  TestProgram program{&io};
};

TEST_F(Startup, AnEmptyDirectoryGetsTheEightFiles) {
  ASSERT_TRUE(program.run(G_OPENFILES));
  std::vector<std::string> lines;
  for (const auto& sight : io.opening) lines.push_back(sight.text);
  // Each file is announced, then created under a temporary name that becomes its own.
  const std::vector<std::string> announced = {
      "OPENING FILE: ITEMS.DAT",    "OPENING FILE: ROOMS.DAT",   "OPENING FILE: VALUABLE.DAT",
      "OPENING FILE: PAPERS.DAT",   "OPENING FILE: LOCATION.DAT", "OPENING FILE: PAPER_T.DAT",
      "OPENING FILE: ADDRESS.DAT",  "OPENING FILE: STATE.DAT"};
  for (const std::string& line : announced)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  EXPECT_EQ(io.opening.front().attribute, attr(colour::LightGrey, colour::Black));
  EXPECT_EQ(program.ctx.screen.rowText(25), std::string(80, ' '));

  // Headers as the layouts declare them, stamped with the clock of the run.
  struct Expected {
    const char* name;
    size_t length;
    uint8_t attributes;
  } files[] = {{"ITEMS.DAT", 278, 0xA0},    {"ROOMS.DAT", 137, 0xA0},   {"VALUABLE.DAT", 272, 0xA8},
               {"PAPERS.DAT", 272, 0xA8},   {"LOCATION.DAT", 137, 0xA0}, {"PAPER_T.DAT", 137, 0xA0},
               {"ADDRESS.DAT", 353, 0xA8},  {"STATE.DAT", 170, 0xA0}};
  for (const Expected& e : files) {
    SCOPED_TRACE(e.name);
    const std::vector<uint8_t> b = fileBytes(path(e.name));
    ASSERT_EQ(b.size(), e.length);
    EXPECT_EQ(b[0], 'D');
    EXPECT_EQ(b[1], 'R');
    EXPECT_EQ(b[2], e.attributes);
    EXPECT_EQ(b[21] | b[22] << 8, static_cast<int>(e.length));
    EXPECT_EQ(b[75] | b[76] << 8 | b[77] << 16, 3780000 + 1);  // 10:30 in hundredths, plus 1
    EXPECT_EQ(b[79] | b[80] << 8 | b[81] << 16, 82539);        // 22 December 2026
  }
  for (const char* memo : {"VALUABLE.MEM", "PAPERS.MEM", "ADDRESS.MEM"})
    EXPECT_EQ(fileBytes(path(memo)), (std::vector<uint8_t>{'D', 'M', 0, 0, 0, 0})) << memo;
}

TEST_F(Startup, ASecondStartOpensWhatTheFirstMade) {
  ASSERT_TRUE(program.run(G_OPENFILES));
  RecordFile& rooms = program.ctx.file(FileId::Rooms);
  rooms.clearBlank();
  rooms.buffer().setText(ROM::ROOM, "KITCHEN");
  rooms.add();
  closeFiles();
  const std::vector<uint8_t> before = fileBytes(path("ROOMS.DAT"));
  io.opening.clear();
  io.rebuilding.clear();  // creating writes empty key files too
  ASSERT_TRUE(program.run(G_OPENFILES));
  EXPECT_EQ(io.opening.size(), 8u);  // opened once each, nothing created
  EXPECT_TRUE(io.rebuilding.empty());
  EXPECT_EQ(fileBytes(path("ROOMS.DAT")), before);
  rooms.setToKeyStart();
  rooms.next();
  EXPECT_EQ(trimmed(rooms.buffer().text(ROM::ROOM)), "KITCHEN");
}

TEST_F(Startup, AMissingKeyFileIsRebuiltOnTheRebuildLine) {
  ASSERT_TRUE(program.run(G_OPENFILES));
  RecordFile& rooms = program.ctx.file(FileId::Rooms);
  rooms.clearBlank();
  rooms.buffer().setText(ROM::ROOM, "KITCHEN");
  rooms.add();
  closeFiles();
  std::filesystem::remove(path("ROOMS.K01"));
  io.rebuilding.clear();  // creating writes empty key files too
  ASSERT_TRUE(program.run(G_OPENFILES));
  ASSERT_EQ(io.rebuilding.size(), 1u);
  EXPECT_EQ(io.rebuilding[0].text, "REBUILDING KEY FILES FOR ROOMS.DAT");
  EXPECT_EQ(io.rebuilding[0].attribute, 0x70);
  EXPECT_EQ(program.ctx.screen.rowText(25), std::string(80, ' '));
  EXPECT_EQ(program.ctx.screen.at(25, 1).attr, attr(colour::LightGrey, colour::Black));
  EXPECT_TRUE(std::filesystem::exists(path("ROOMS.K01")));
  rooms.setToKeyStart();
  rooms.next();
  EXPECT_EQ(trimmed(rooms.buffer().text(ROM::ROOM)), "KITCHEN");
}

// (81 - length) div 2 blanks before the text, the rest of the 80 columns after it.
TEST_F(Startup, TheRebuildLineIsCentredOnTheWholeRow) {
  ASSERT_TRUE(program.run(G_OPENFILES));
  closeFiles();
  std::filesystem::remove(path("ROOMS.K01"));
  std::filesystem::remove(path("PAPERS.K01"));
  io.rebuilding.clear();
  ASSERT_TRUE(program.run(G_OPENFILES));
  ASSERT_EQ(io.rebuilding.size(), 2u);
  const std::string rooms = "REBUILDING KEY FILES FOR ROOMS.DAT";    // 34 characters
  const std::string papers = "REBUILDING KEY FILES FOR PAPERS.DAT";  // 35 characters
  EXPECT_EQ(io.rebuilding[0].row, std::string(23, ' ') + rooms + std::string(23, ' '));
  EXPECT_EQ(io.rebuilding[1].row, std::string(23, ' ') + papers + std::string(22, ' '));
}

TEST_F(Startup, AMissingMemoFileStopsTheProgramUntilTheUserQuits) {
  ASSERT_TRUE(program.run(G_OPENFILES));
  closeFiles();
  std::filesystem::remove(path("PAPERS.MEM"));
  const std::vector<std::string> shown = promptsUntilQuit({Key::Enter, Key::Esc});
  ASSERT_EQ(shown.size(), 2u);  // Enter shows the same prompt again
  EXPECT_EQ(shown[0], "'Cannot Open Memo File for PAPERS.DAT MEMO FILE NOT FOUND'");
  EXPECT_EQ(shown[1], shown[0]);
  EXPECT_FALSE(std::filesystem::exists(path("PAPERS.MEM")));
}

TEST_F(Startup, ADuplicateStatePairStopsTheRebuild) {
  ASSERT_TRUE(program.run(G_OPENFILES));
  RecordFile& states = program.ctx.file(FileId::State);
  for (const char* name : {"OHIO", "IOWA"}) {
    states.clearBlank();
    states.buffer().setText(STA::STATE, name);
    states.buffer().setText(STA::ABBREV, name);
    states.add();
  }
  closeFiles();
  std::vector<uint8_t> b = fileBytes(path("STATE.DAT"));
  std::copy_n(b.begin() + 170 + 5, 20, b.begin() + 170 + 25 + 5);  // both records OHIO now
  std::ofstream(path("STATE.DAT"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  std::filesystem::remove(path("STATE.K01"));
  const std::vector<std::string> shown = promptsUntilQuit({Key::Esc});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "'Cannot Build STATE.DAT - Error: CREATES DUPLICATE KEY'");
  // The rebuild line stays behind the prompt.
  EXPECT_EQ(trimmed(program.ctx.screen.rowText(25)), "REBUILDING KEY FILES FOR STATE.DAT");
  EXPECT_EQ(program.ctx.screen.at(25, 1).attr, 0x70);
}

TEST_F(Startup, AFileOfAnotherRecordLayoutStopsTheProgram) {
  ASSERT_TRUE(program.run(G_OPENFILES));
  closeFiles();
  std::vector<uint8_t> b = fileBytes(path("ROOMS.DAT"));
  b[19] = 0x41;  // the stored record length
  std::ofstream(path("ROOMS.DAT"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  const std::vector<std::string> shown = promptsUntilQuit({Key::Enter, Key::Esc});
  ASSERT_EQ(shown.size(), 2u);  // it cannot go on: Enter shows the stop again
  EXPECT_EQ(shown[0], "'INVALID RECORD DECLARATION: ROOMS.DAT'");
  EXPECT_EQ(shown[1], shown[0]);
}

TEST_F(Startup, ASecondCopyOfTheProgramIsRefused) {
  ASSERT_TRUE(program.run(G_OPENFILES));
  HeadlessConsole console;
  FixedClock clock{ClockReading{{2026, 12, 22}, 0}};
  CapturedPrinter printer;
  ProgramContext second(Platform{console, clock, printer}, program.dir.path());
  std::string message;
  console.beforeKey = [&] { message = promptMessage(second.screen); };
  console.type(Key::Esc);
  EXPECT_THROW(G_OPENFILES(second), ProgramQuit);
  EXPECT_EQ(message, "'DATA DIRECTORY IS IN USE BY ANOTHER COPY OF THE PROGRAM'");
}

// A repair that drops bytes of a data or memo file keeps the original first, and the
// start-up says so, naming how many records or memos it touched, until a key is pressed.
TEST(StartupRepairs, KeepTheOriginalAndSaySoUntilAKey) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* said;
  } cases[] = {
      {"the memo file cut into its third memo", "VALUABLE.MEM", [](std::vector<uint8_t>& b) { b.resize(6 + 2 * 110 + 40); },
       "2 MEMOS OF VALUABLE.DAT COULD NOT BE READ, SO THEIR RECORDS NOW HAVE NONE"},
      {"the memo file cut into its last memo", "VALUABLE.MEM", [](std::vector<uint8_t>& b) { b.resize(6 + 3 * 110 + 40); },
       "1 MEMO OF VALUABLE.DAT COULD NOT BE READ, SO ITS RECORD NOW HAS NONE"},
      {"a zeroed record in the data file", "VALUABLE.DAT",
       [](std::vector<uint8_t>& b) { std::fill(b.end() - 2 * fileDef(FileId::Valuable).storedRecordLength(), b.end() - fileDef(FileId::Valuable).storedRecordLength(), 0); },
       "1 RECORD PLACE OF VALUABLE.DAT WAS NEVER WRITTEN, NOW A DELETED PLACE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram program;
    ASSERT_TRUE(program.run(G_OPENFILES));
    ASSERT_TRUE(program.run([](ProgramContext& ctx) {
      RecordFile& v = ctx.file(FileId::Valuable);
      for (const char* name : {"RING", "WATCH", "COINS", "VASE"}) {
        v.clearBlank();
        v.buffer().setText(VAL::VALUABLE, name);
        v.buffer().setMemo(std::string("MEMO OF ") + name);
        v.add();
      }
    }));
    for (const FileDef& def : kFiles) program.ctx.file(def.id).close();
    program.ctx.directoryLock.release();  // the first run has ended
    const std::filesystem::path path = program.dir.path() / c.file;
    std::vector<uint8_t> bytes = fileBytes(path);
    c.damage(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    TestProgram next;
    std::filesystem::remove_all(next.dir.path());
    ProgramContext ctx(Platform{next.console, next.clock, next.printer}, program.dir.path());
    std::vector<std::string> shown;
    next.console.beforeKey = [&] { shown.push_back(promptMessage(ctx.screen)); };
    next.console.type(Key::Enter);
    try {
      G_OPENFILES(ctx);
    } catch (const ScriptEnded&) {
      ADD_FAILURE() << "more prompts than one";
    }
    ASSERT_EQ(shown.size(), 1u) << (shown.empty() ? "" : shown.back());  // the start-up waited for a key on the notice
    const std::string kept = std::string(c.file) + ".damaged-20261222-103000";
    EXPECT_NE(shown[0].find(c.said), std::string::npos) << shown[0];
    if (std::string(c.said).find("COULD NOT BE READ") != std::string::npos) {
      EXPECT_NE(shown[0].find("IS KEPT AS " + kept), std::string::npos) << shown[0];
      EXPECT_EQ(fileBytes(program.dir.path() / kept), bytes);
      EXPECT_EQ(std::filesystem::status(program.dir.path() / kept).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    for (const FileDef& def : kFiles) ctx.file(def.id).close();
  }
}

// The real file system, counting every file it is asked to open.
class CountingFileIo : public RealFileIo {
 public:
  int opened = 0;
  int open(const std::filesystem::path& path, OpenMode mode) override {
    ++opened;
    return RealFileIo::open(path, mode);
  }
};

TEST_F(Startup, TheRefusedCopyTouchesNoFileBeforeTheLock) {
  ASSERT_TRUE(program.run(G_OPENFILES));
  ASSERT_TRUE(program.run([](ProgramContext& ctx) {
    RecordFile& v = ctx.file(FileId::Valuable);
    v.clearBlank();
    v.buffer().setText(VAL::VALUABLE, "RING");
    v.buffer().setMemo("GOLD");
    v.add();
  }));
  const std::vector<uint8_t> memo = fileBytes(path("VALUABLE.MEM"));
  CountingFileIo io;
  TestProgram second{&io};
  std::filesystem::remove_all(second.dir.path());
  ProgramContext overFirst(Platform{second.console, second.clock, second.printer, &io}, program.dir.path());
  second.console.type(Key::Esc);
  EXPECT_THROW(G_OPENFILES(overFirst), ProgramQuit);
  EXPECT_EQ(io.opened, 0);
  EXPECT_EQ(fileBytes(path("VALUABLE.MEM")), memo);
}

// Two copies started at the same moment in an empty directory, as two processes: exactly
// one signs on, every time.
TEST(StartupRace, TwoCopiesInAnEmptyDirectoryOneSignsOn) {
  for (int round = 0; round < 12; ++round) {
    TempDirectory dir;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        char byte;
        close(go[1]);
        if (read(go[0], &byte, 1) != 1) _exit(3);
        HeadlessConsole console;
        FixedClock clock{ClockReading{{2026, 12, 22}, 0}};
        CapturedPrinter printer;
        ProgramContext ctx(Platform{console, clock, printer}, dir.path());
        std::string message;
        console.beforeKey = [&] { message = promptMessage(ctx.screen); };
        console.type(Key::Esc);
        int outcome = 0;
        try {
          G_OPENFILES(ctx);
        } catch (const ProgramQuit&) {
          outcome = message.find("IN USE BY ANOTHER COPY") != std::string::npos ? 1 : 2;
        }
        // Held until the other copy has surely tried.
        if (outcome == 0) usleep(50000);
        _exit(outcome);
      }
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    int signedOn = 0, refused = 0;
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      signedOn += WEXITSTATUS(status) == 0;
      refused += WEXITSTATUS(status) == 1;
    }
    EXPECT_EQ(signedOn, 1) << "round " << round;
    EXPECT_EQ(refused, 1) << "round " << round;
  }
}

// A symbolic link planted under a file's name is never followed: the start-up refuses it
// and nothing appears where it points.
TEST(StartupLinks, ALinkUnderAnyFilesNameIsRefused) {
  for (const char* name : {"VALUABLE.DAT", "VALUABLE.K01", "VALUABLE.MEM"}) {
    TestProgram program;
    TempDirectory outside;
    const std::filesystem::path target = outside.path() / "planted";
    std::filesystem::create_symlink(target, program.dir.path() / name);
    std::string message;
    program.console.beforeKey = [&] { message = promptMessage(program.ctx.screen); };
    program.console.type(Key::Esc);
    EXPECT_THROW(program.run(G_OPENFILES), ProgramQuit) << name;
    EXPECT_NE(message.find("VALUABLE.DAT"), std::string::npos) << message;
    EXPECT_NE(message.find("FILE IS A SYMBOLIC LINK"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(target)) << name;
  }
}

// A file system whose writes all fail with one errno.
class FailingWritesIo : public RealFileIo {
 public:
  explicit FailingWritesIo(int error) : error_(error) {}
  long write(int, const void*, size_t, uint64_t) override { return -error_; }

 private:
  int error_;
};

// A write that fails at start-up is said by its own cause, first in the error text: a full
// disk, a file-size limit and an I/O error each as such, and never as a key file to rebuild.
TEST(StartupCauses, AFailedCreateSaysItsCause) {
  const struct {
    int error;
    const char* cause;
  } cases[] = {{ENOSPC, "NO SPACE LEFT ON DEVICE"}, {EFBIG, "FILE SIZE LIMIT REACHED"}, {EIO, "INPUT/OUTPUT ERROR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    FailingWritesIo io(c.error);
    TestProgram program{&io};
    std::string message;
    program.console.beforeKey = [&] { message = promptMessage(program.ctx.screen); };
    program.console.type(Key::Esc);
    EXPECT_THROW(program.run(G_OPENFILES), ProgramQuit);
    EXPECT_TRUE(message.starts_with("'Cannot Create ITEMS.DAT")) << message;
    EXPECT_NE(message.find(std::string("- Error: ") + c.cause + " - CANNOT "), std::string::npos) << message;
    EXPECT_EQ(message.find("KEY FILE MUST BE REBUILT"), std::string::npos) << message;
  }
}

// A file system that refuses every file, as for files the user may not read.
class RefusingFileIo : public RealFileIo {
 public:
  int open(const std::filesystem::path&, OpenMode) override { return -EACCES; }
};

TEST(StartupRefused, AFileTheSystemRefusesGivesTheCannotOpenPrompt) {
  RefusingFileIo io;
  TestProgram program{&io};
  std::string message;
  program.console.beforeKey = [&] { message = promptMessage(program.ctx.screen); };
  program.console.type(Key::Esc);
  EXPECT_THROW(program.run(G_OPENFILES), ProgramQuit);
  EXPECT_EQ(message, "'Cannot Open ITEMS.DAT - Error: ACCESS DENIED'");
}

}  // namespace
}  // namespace domira::testing
