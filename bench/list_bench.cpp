// The home inventory list over ITEMS.DAT files of 1,000 and 1,000,000 items, driven
// through SHOW_ITEMS with scripted keys. It prints:
//  - the time to open the list (the totals pass over the whole file included) beside
//    `cat` of the same file, target at most 1.2x;
//  - the cost of each key at the bar at both sizes, target at most 1.3x at a million what
//    it is at a thousand;
//  - the peak memory of each run: the resident set (which counts the key file's mapped
//    pages that were touched) and the process's own memory, which should not grow with
//    the file once it is larger than the totals pass's read buffer (1 MB).
// Each size is filled in one child process and measured in another, so that every
// figure belongs to that size alone. Changes are not flushed to disk (fsync off): the
// figures are those of the program, not of the disk.
// Sizes 1,000, 100,000 and 1,000,000. Usage: list_bench [large count, default 1000000]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "context/program_context.h"
#include "data/layouts.h"
#include "household_items.h"
#include "lists/registers.h"
#include "pc/clock.h"
#include "pc/headless_console.h"
#include "pc/printer.h"
#include "shell/startup.h"

namespace {

using namespace domira;
namespace fs = std::filesystem;
using Timer = std::chrono::steady_clock;

// The script runs in rounds; each key's figure is the fastest round's mean, so that a
// busy moment of a shared machine does not decide it. Every round stays well inside a
// file of 1,000 items (no page key reaches either end), so both sizes do the same work.
constexpr int kRounds = 7;
constexpr int kDownRepeats = 40;
constexpr int kPageRepeats = 20;
constexpr int kFormRepeats = 10;
constexpr int kOpenRepeats = 3;

struct Phase {
  const char* name;
  std::vector<Key> keys;  // one repetition
  int repeats;
};

std::vector<Key> textKeys(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(charKey(static_cast<uint8_t>(c)));
  return keys;
}

std::vector<Key> insertAndSave() {
  std::vector<Key> keys{Key::Ins};
  for (Key k : textKeys("DEN")) keys.push_back(k);
  keys.push_back(Key::Enter);
  for (Key k : textKeys("BENCH CLOCK")) keys.push_back(k);
  keys.push_back(Key::Enter);
  for (Key k : textKeys("120")) keys.push_back(k);
  keys.push_back(Key::CtrlEnter);
  return keys;
}

// One round, in this order: End puts the bar on the last row, so that every Down
// scrolls; Ctrl-PgUp leaves the list at its top for the forms and the next round.
std::vector<Phase> phases() {
  return {{"End (setup)", {Key::End}, 1},
          {"Down at the last row", {Key::Down}, kDownRepeats},
          {"PgDn", {Key::PgDn}, kPageRepeats},
          {"PgUp", {Key::PgUp}, kPageRepeats},
          {"Ctrl-PgDn", {Key::CtrlPgDn}, kPageRepeats},
          {"Ctrl-PgUp", {Key::CtrlPgUp}, kPageRepeats},
          {"Ins and save", insertAndSave(), kFormRepeats},
          {"Enter and save", {Key::Enter, Key::CtrlEnter}, kFormRepeats},
          {"Del and confirm", {Key::Del, Key::Enter}, kFormRepeats}};
}

struct Figures {
  uint32_t records = 0;
  double openSeconds = 0;
  double passSeconds = 0;  // the engine alone reading the file in record order
  double catSeconds = 0;
  double perKeyMicros[16] = {};
  long peakResidentKb = 0;
  long peakOwnKb = 0;
};

// The process's own memory now (anonymous pages: heap and stacks), in kB.
long ownMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::strtol(line.c_str() + 8, nullptr, 10);
  return 0;
}

struct Program {
  HeadlessConsole console;
  FixedClock clock{ClockReading{{1990, 1, 5}, 0}};
  CapturedPrinter printer;
  ProgramContext ctx;
  explicit Program(const fs::path& directory) : ctx(Platform{console, clock, printer}, directory) {
    for (const FileDef& def : kFiles) ctx.file(def.id).setSyncWrites(false);
    G_OPENFILES(ctx);
  }
  ~Program() {
    for (const FileDef& def : kFiles) ctx.file(def.id).close();
  }
};

void fill(const fs::path& directory, uint32_t count) {
  fs::create_directories(directory);
  Program p(directory);
  addHouseholdItems(p.ctx.file(FileId::Items), count);
}

double catSeconds(const fs::path& file) {
  const std::string command = "cat '" + file.string() + "' > /dev/null";
  double best = 0;
  for (int run = 0; run < kOpenRepeats + 1; ++run) {  // the first run reads the file into the cache
    const auto start = Timer::now();
    if (std::system(command.c_str()) != 0) std::exit(2);
    const double s = std::chrono::duration<double>(Timer::now() - start).count();
    if (run == 1 || (run > 1 && s < best)) best = s;
  }
  return best;
}

Figures measure(const fs::path& directory, uint32_t count) {
  Figures f;
  f.records = count;
  f.catSeconds = catSeconds(directory / "ITEMS.DAT");
  Program p(directory);
  long peakOwn = ownMemoryKb();

  // Opening: the list opens, waits at its bar, and Esc leaves it.
  for (int run = 0; run < kOpenRepeats; ++run) {
    Timer::time_point opened{};
    p.console.beforeKey = [&] {
      if (opened == Timer::time_point{}) opened = Timer::now();
    };
    p.console.type(Key::Esc);
    const auto start = Timer::now();
    SHOW_ITEMS(p.ctx);
    const double s = std::chrono::duration<double>(opened - start).count();
    if (run == 0 || s < f.openSeconds) f.openSeconds = s;
    peakOwn = std::max(peakOwn, ownMemoryKb());
  }

  // The engine's part of the opening: the same pass without the list around it.
  for (int run = 0; run < kOpenRepeats; ++run) {
    RecordFile& items = p.ctx.file(FileId::Items);
    const auto start = Timer::now();
    const int64_t total = items.totalInRecordOrder(ITM::VALUE);
    const double s = std::chrono::duration<double>(Timer::now() - start).count();
    if (total < 0) std::exit(2);
    if (run == 0 || s < f.passSeconds) f.passSeconds = s;
  }

  // The keys: each phase timed from the wait before its first key to the wait after its
  // last one.
  const std::vector<Phase> script = phases();
  struct Span {
    size_t phase, first, end;
  };
  std::vector<Span> spans;
  std::vector<bool> boundary;
  size_t keys = 0;
  for (int round = 0; round < kRounds; ++round)
    for (size_t i = 0; i < script.size(); ++i) {
      const size_t first = keys;
      for (int n = 0; n < script[i].repeats; ++n)
        for (Key k : script[i].keys) {
          p.console.type(k);
          ++keys;
        }
      spans.push_back({i, first, keys});
    }
  p.console.type(Key::Esc);
  boundary.assign(keys + 1, false);
  for (const Span& span : spans) boundary[span.first] = true;
  std::vector<Timer::time_point> waits;
  waits.reserve(keys + 2);
  p.console.beforeKey = [&] {
    const size_t n = waits.size();
    if (n < boundary.size() && boundary[n]) peakOwn = std::max(peakOwn, ownMemoryKb());
    waits.push_back(Timer::now());  // taken after the memory reading, which is not timed
  };
  SHOW_ITEMS(p.ctx);
  for (const Span& span : spans) {
    const double s = std::chrono::duration<double>(waits[span.end] - waits[span.first]).count();
    const double micros = s * 1e6 / script[span.phase].repeats;
    double& best = f.perKeyMicros[span.phase];
    if (best == 0 || micros < best) best = micros;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  f.peakResidentKb = usage.ru_maxrss;
  f.peakOwnKb = peakOwn;
  return f;
}

// Runs `work` in a child process; false when it failed.
template <typename Work>
bool inChild(Work work) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Figures measuredInChild(const fs::path& directory, uint32_t count) {
  Figures f;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(2);
  const bool ok = inChild([&] {
    close(pipeEnds[0]);
    const Figures measured = measure(directory, count);
    if (write(pipeEnds[1], &measured, sizeof measured) != sizeof measured) _exit(2);
  });
  close(pipeEnds[1]);
  if (!ok || read(pipeEnds[0], &f, sizeof f) != sizeof f) std::exit(2);
  close(pipeEnds[0]);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t large = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  if (large < 1000) {
    std::fprintf(stderr, "usage: list_bench [large count of at least 1000, default 1000000]\n");
    return 2;
  }
  const fs::path root = fs::temp_directory_path() / ("domira-list-bench-" + std::to_string(::getpid()));
  const std::vector<Phase> script = phases();
  bool met = true;
  {
    std::vector<Figures> runs;
    // The middle size shows the memory levelling off once the file outgrows the read buffer.
    for (uint32_t count : {1000u, 100000u, large}) {
      const fs::path dir = root / std::to_string(count);
      const auto start = Timer::now();
      if (!inChild([&] { fill(dir, count); })) return 2;
      std::printf("%9u items filled in %.1f s\n", count, std::chrono::duration<double>(Timer::now() - start).count());
      runs.push_back(measuredInChild(dir, count));
    }
    const Figures& small = runs[0];
    const Figures& big = runs.back();
    std::printf("\nopening the list, totals pass included (fastest of %d):\n", kOpenRepeats);
    for (const Figures& f : runs) {
      const double ratio = f.openSeconds / f.catSeconds;
      std::printf("%9u items: %8.3f ms (the engine's pass alone %8.3f ms), cat of ITEMS.DAT %8.3f ms, ratio %5.2f"
                  " (target at most 1.2)\n",
                  f.records, f.openSeconds * 1e3, f.passSeconds * 1e3, f.catSeconds * 1e3, ratio);
    }
    met = met && big.openSeconds <= 1.2 * big.catSeconds;

    std::printf("\neach key at the bar, microseconds per key:\n%-22s", "");
    for (const Figures& f : runs) std::printf(" %9u items", f.records);
    std::printf("   ratio\n");
    for (size_t i = 1; i < script.size(); ++i) {
      std::printf("%-22s", script[i].name);
      for (const Figures& f : runs) std::printf(" %15.1f", f.perKeyMicros[i]);
      const double ratio = big.perKeyMicros[i] / small.perKeyMicros[i];
      std::printf(" %7.2f\n", ratio);
      met = met && ratio <= 1.3;
    }
    std::printf("(target: every ratio at most 1.3)\n");

    std::printf("\npeak memory while measuring, kB:\n");
    for (const Figures& f : runs)
      std::printf("%9u items: resident %8ld (mapped key pages included), own %8ld\n", f.records, f.peakResidentKb,
                  f.peakOwnKb);
  }
  std::filesystem::remove_all(root);
  return met ? 0 : 1;
}
