// Random key streams through the whole program, headless: the real procedures from the
// start-up on, a scripted keyboard that types from a seeded stream, the virtual screen and
// the captured printer. Each stream runs the program again whenever it ends (Esc at the
// sign-on, a quit at a prompt), on the same directory, until its keys are used up. Then
// the files must open again and pass the check of the data directory.
//
// A stream fails when the program goes round without reading a key (the screens' hang
// detector), throws anything but the program's own quit, or leaves files the check
// does not pass. The message names the seed and the last keys typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "context/program_end.h"
#include "data/layouts.h"
#include "files/file_check.h"
#include "shell/startup.h"
#include "testing/sample_household.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

constexpr int kKeysPerStream = 3000;
constexpr int kStreamsPerGroup = 6;
constexpr size_t kKeysRemembered = 40;

// Every key the program knows, printable characters of code page 437, and Ctrl-C (which
// the terminal gives as Ctrl-Break). Enter and the arrows come more often, so that the
// streams go deep into the screens instead of only leaving them.
class KeyStream {
 public:
  explicit KeyStream(uint32_t seed) : random_(seed) {}

  Key next() {
    const int kind = pick(0, 99);
    if (kind < 40) return printable();
    if (kind < 50) return Key::Enter;
    if (kind < 58) return pick(0, 1) ? Key::Down : Key::Up;
    return static_cast<Key>(pick(static_cast<int>(Key::Esc), static_cast<int>(Key::F10)));
  }

 private:
  int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
  Key printable() {
    // The device-error prompt's answers are among them.
    static constexpr std::string_view kCommon = "ABCDEFIKLMRSTxyz 0123456789-/";
    if (pick(0, 9) == 0) return charKey(static_cast<uint8_t>(pick(0x20, 0xFE)));
    return charKey(static_cast<uint8_t>(kCommon[static_cast<size_t>(pick(0, static_cast<int>(kCommon.size()) - 1))]));
  }
  std::mt19937 random_;
};

// A printer that fails now and then, at any of its calls, so that the streams meet the
// device-error prompt and answer it with whatever they type.
class FlakyPrinter : public CapturedPrinter {
 public:
  explicit FlakyPrinter(uint32_t seed) : random_(seed) {}
  std::optional<PrinterFault> open() override { return fails() ? offLine() : CapturedPrinter::open(); }
  std::optional<PrinterFault> write(std::string_view b) override { return fails() ? offLine() : CapturedPrinter::write(b); }
  std::optional<PrinterFault> close() override {
    const bool failed = fails();
    CapturedPrinter::close();
    return failed ? offLine() : std::nullopt;
  }

 private:
  bool fails() { return std::uniform_int_distribution<int>(0, 9)(random_) == 0; }
  static std::optional<PrinterFault> offLine() { return PrinterFault{"FLAKY", "Printer off-line"}; }
  std::mt19937 random_;
};

enum class Setting { EmptyDirectory, FilledDirectory, FlakyPrinter };

std::string_view nameOf(Setting s) {
  switch (s) {
    case Setting::EmptyDirectory: return "empty directory";
    case Setting::FilledDirectory: return "filled directory";
    case Setting::FlakyPrinter: return "filled directory, printer failing now and then";
  }
  return "";
}

struct StreamResult {
  bool ok = true;
  std::string failure;
  int sessions = 0;
};

std::string lastKeys(const std::deque<Key>& keys) {
  std::string out;
  for (const Key k : keys) {
    if (isCharKey(k))
      out += "'" + std::string(1, static_cast<char>(keyChar(k))) + "' ";
    else
      out += std::string(keyName(k)) + " ";
  }
  return out;
}

void closeAll(ProgramContext& ctx) {
  for (const FileDef& def : kFiles) ctx.file(def.id).close();
}

StreamResult runStream(uint32_t seed, Setting setting) {
  FlakyPrinter flaky(seed);
  TestProgram p(nullptr, setting == Setting::FlakyPrinter ? &flaky : nullptr);
  const bool filled = setting != Setting::EmptyDirectory;
  // Nothing here is about surviving a power cut: the changes need not reach the disk.
  for (const FileDef& def : kFiles) p.ctx.file(def.id).setSyncWrites(false);
  if (filled) {
    p.openFiles();
    fillSampleHousehold(p.ctx);
    closeAll(p.ctx);
  }
  KeyStream stream(seed);
  int typed = 0;
  std::deque<Key> recent;
  std::mt19937 chunks(seed ^ 0x5bd1e995u);
  // A few keys at a time, so that some are waiting while a report prints.
  p.console.beforeKey = [&] {
    if (p.console.keysLeft() > 0) return;
    const int n = std::uniform_int_distribution<int>(1, 3)(chunks);
    for (int i = 0; i < n && typed < kKeysPerStream; ++i, ++typed) {
      const Key k = stream.next();
      p.console.type(k);
      recent.push_back(k);
      if (recent.size() > kKeysRemembered) recent.pop_front();
    }
  };
  StreamResult result;
  auto fail = [&](const std::string& what) {
    result.ok = false;
    result.failure = "seed " + std::to_string(seed) + " (" + std::string(nameOf(setting)) + ")" +
                     ", after key " + std::to_string(typed) + " of " + std::to_string(kKeysPerStream) + ": " +
                     what + "\nlast keys: " + lastKeys(recent) + "\nscreen:\n" + p.ctx.screen.text();
  };
  for (bool keysLeft = true; keysLeft && result.ok; ++result.sessions) {
    try {
      DOMIRA(p.ctx);
    } catch (const ProgramQuit&) {
    } catch (const ScriptEnded&) {
      keysLeft = false;
    } catch (const std::exception& e) {
      fail(e.what());
    }
    closeAll(p.ctx);
  }
  if (!result.ok) return result;

  for (const FileDef& def : kFiles) {
    RecordFile& file = p.ctx.file(def.id);
    file.open();
    if (!file.errorText().empty()) fail(std::string(def.diskName) + " does not open again: " + file.errorText());
    file.close();
  }
  const DirectoryCheck check = checkDirectory(p.dir.path());
  if (result.ok && !check.clean()) {
    std::string lines;
    for (const std::string& line : check.lines()) lines += line + "\n";
    fail("the files do not pass the check: " + check.summary() + "\n" + lines);
  }
  return result;
}

struct RandomKeys : ::testing::TestWithParam<int> {};

void runGroup(int group, Setting setting) {
  for (int i = 0; i < kStreamsPerGroup; ++i) {
    const uint32_t seed = static_cast<uint32_t>(1000 * (2 + static_cast<int>(setting)) + group * kStreamsPerGroup + i);
    // Named before it runs: a crash shows no test message, but this line is in the output.
    std::fprintf(stderr, "random keys: seed %u (%s)\n", seed, std::string(nameOf(setting)).c_str());
    const StreamResult r = runStream(seed, setting);
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_GT(r.sessions, 0);
  }
}

TEST_P(RandomKeys, FromAnEmptyDirectory) { runGroup(GetParam(), Setting::EmptyDirectory); }
TEST_P(RandomKeys, FromAFilledDirectory) { runGroup(GetParam(), Setting::FilledDirectory); }
TEST_P(RandomKeys, WithAPrinterThatFailsNowAndThen) { runGroup(GetParam(), Setting::FlakyPrinter); }

INSTANTIATE_TEST_SUITE_P(Streams, RandomKeys, ::testing::Range(0, 8));

}  // namespace
}  // namespace domira::testing
