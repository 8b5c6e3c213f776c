// Counts the bytes the terminal is sent, frame after frame as the terminal console draws
// them: the main menu opening over the sign-on window and its highlight moving by one
// item; the home inventory list scrolling by one row at Down on its last row and Up on
// its first, with the terminal's scroll region and with changed cells alone. Prints the
// table's rows; the details and the time of the difference of two screens go to stderr.
// Usage: screen_bytes_bench
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "household_items.h"
#include "side_by_side.h"
#include "context/program_context.h"
#include "lists/registers.h"
#include "pc/ansi_renderer.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/printer.h"
#include "shell/sign_on.h"
#include "shell/startup.h"

namespace {

using namespace domira;
namespace fs = std::filesystem;

// What the terminal shows before one key is read, the areas that scrolled on the way to
// it, and the bytes the terminal console sent for it, frame after frame on one renderer
// as the console draws them.
struct Frame {
  CellScreen screen;
  std::vector<ScrolledArea> scrolled;
  std::string sent;
};

// Plays a script of keys and keeps a frame each time a key is read.
class RecordingConsole : public Console {
 public:
  explicit RecordingConsole(std::deque<Key> keys) : keys_(std::move(keys)) {}
  void show(const CellScreen& screen) override {
    sent_ += renderer_.frame(shown_ ? &*shown_ : nullptr, screen, scrolled_);
    shown_ = screen;
    scrolledSinceKey_.insert(scrolledSinceKey_.end(), scrolled_.begin(), scrolled_.end());
    scrolled_.clear();
  }
  Key readKey() override {
    waits.push_back({shown_.value_or(CellScreen{}), std::move(scrolledSinceKey_), std::move(sent_)});
    scrolledSinceKey_.clear();
    sent_.clear();
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool keyWaiting() override { return !keys_.empty(); }
  void beep() override {}
  void scrolled(Area area, int lines) override { scrolled_.push_back({area, lines}); }

  std::vector<Frame> waits;

 private:
  std::deque<Key> keys_;
  AnsiRenderer renderer_;
  std::optional<CellScreen> shown_;
  std::vector<ScrolledArea> scrolled_, scrolledSinceKey_;
  std::string sent_;
};

struct Program {
  explicit Program(std::deque<Key> keys, const fs::path& directory)
      : console(std::move(keys)), ctx(Platform{console, clock, printer}, directory) {}
  RecordingConsole console;
  FixedClock clock{ClockReading{{1990, 1, 5}, 0}};
  CapturedPrinter printer;
  ProgramContext ctx;
};

std::string ratioText(size_t bytes, size_t fewest) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", static_cast<double>(bytes) / static_cast<double>(fewest));
  return text;
}

void showBytes(const std::string& bytes) {
  for (char c : bytes) std::fputs(c == '\x1b' ? "\\e" : std::string(1, c).c_str(), stderr);
  std::fputs("\n", stderr);
}

// The bytes of one row drawn whole (on a terminal that showed something else there).
size_t oneRowBytes(const CellScreen& screen, int row) {
  CellScreen other = screen;
  for (int c = 1; c <= kScreenCols; ++c) other.at(row, c) = Cell{0, 0};
  return renderDifference(&other, screen).size();
}

// The scroll commands for rows top..bottom moved by one.
size_t scrollCommandBytes(int top, int bottom) {
  return ("\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r\x1b[" + std::to_string(top) + "H\x1b[M\x1b[r")
      .size();
}

bool mainMenu(const fs::path& directory) {
  // Sign-on, Enter into the main menu, Down to the next item, Esc and Esc out.
  Program p({Key::Enter, Key::Down, Key::Esc, Key::Esc}, directory);
  SIGN_ON(p.ctx);
  if (p.console.waits.size() < 3) {
    std::fprintf(stderr, "the main menu read %zu keys, expected 4\n", p.console.waits.size());
    return false;
  }
  const CellScreen& menu = p.console.waits[1].screen;
  const CellScreen& moved = p.console.waits[2].screen;

  const size_t openBytes = p.console.waits[1].sent.size();
  const size_t moveBytes = p.console.waits[2].sent.size();
  if (std::getenv("SHOW_BYTES")) showBytes(p.console.waits[2].sent);
  const size_t fullBytes = renderDifference(nullptr, menu).size();
  std::fprintf(stderr, "main menu over the sign-on window: %zu bytes (the whole menu from nothing: %zu)\n", openBytes,
               fullBytes);
  std::fprintf(stderr, "highlight moved by one item: %zu bytes, %zu with the colours unknown at the start of the frame\n",
               moveBytes, renderDifference(&menu, moved).size());
  // The changed cells, two cursor moves and "\x1b[7m" for the highlight's colours.
  constexpr size_t kFewestForTheHighlight = 50;
  bench::printFigure("bytes to the terminal: the main menu's highlight moved by one item", "-", std::to_string(moveBytes),
                     "the fewest: 50 (" + ratioText(moveBytes, kFewestForTheHighlight) + ")", "<= 1.1x");

  constexpr int kRounds = 20000;
  size_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) sink += renderDifference(&menu, moved).size();
  const double micros =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kRounds;
  std::fprintf(stderr, "difference of two screens: %.2f microseconds (%zu)\n", micros, sink / kRounds);
  return true;
}

bool listScroll(const fs::path& directory) {
  {
    Program fill({}, directory);
    G_OPENFILES(fill.ctx);
    addHouseholdItems(fill.ctx.file(FileId::Items), 40);
    for (const FileDef& def : kFiles) fill.ctx.file(def.id).close();
  }
  // The list opens; End puts the bar on the last row, Down scrolls; Home puts it on the
  // first row, Up scrolls back; Esc leaves.
  Program p({Key::End, Key::Down, Key::Home, Key::Up, Key::Esc}, directory);
  G_OPENFILES(p.ctx);
  SHOW_ITEMS(p.ctx);
  if (p.console.waits.size() < 5) {
    std::fprintf(stderr, "the list read %zu keys, expected 5\n", p.console.waits.size());
    return false;
  }
  struct Step {
    const char* name;
    size_t from, to;
    const char* row;
    size_t issuesFewest;  // as the issue counted them, 0 where it agrees with the bench
  };
  for (const Step step : {Step{"Down at the last row", 1, 2, "a one-row scroll (Down at the last row of the home inventory)", 0},
                          Step{"Up at the first row", 3, 4, "Up at the first row", 131}}) {
    const CellScreen& before = p.console.waits[step.from].screen;
    const Frame& after = p.console.waits[step.to];
    if (after.scrolled.size() != 1) {
      std::fprintf(stderr, "%s: the list scrolled %zu times, expected once\n", step.name, after.scrolled.size());
      return false;
    }
    const Area area = after.scrolled[0].area;
    const size_t cellsOnly = renderDifference(&before, after.screen).size();
    const size_t scrolled = after.sent.size();
    if (std::getenv("SHOW_BYTES")) showBytes(p.console.waits[step.to - 1].sent), showBytes(after.sent);
    const int newRow = after.scrolled[0].lines > 0 ? area.row + area.rows - 1 : area.row;
    const size_t goal = oneRowBytes(after.screen, newRow) + scrollCommandBytes(area.row, area.row + area.rows - 1);
    std::fprintf(stderr,
                 "%s: %zu bytes with the scroll region, %zu with changed cells alone (goal <= one row %zu + scroll "
                 "command %zu = %zu)\n",
                 step.name, scrolled, cellsOnly, oneRowBytes(after.screen, newRow),
                 scrollCommandBytes(area.row, area.row + area.rows - 1), goal);
    const std::string fewest =
        step.issuesFewest ? "the fewest: " + std::to_string(step.issuesFewest) + " by the issue's count, " +
                                std::to_string(goal) + " by the bench's (" + ratioText(scrolled, step.issuesFewest) +
                                ", " + ratioText(scrolled, goal) + ")"
                          : "the fewest that draw the same screen: " + std::to_string(goal) + " (" +
                                ratioText(scrolled, goal) + ")";
    bench::printFigure(std::string("bytes to the terminal: ") + step.row, "-", std::to_string(scrolled), fewest,
                       "<= 1.1x");
  }
  for (const FileDef& def : kFiles) p.ctx.file(def.id).close();
  return true;
}

}  // namespace

int main() {
  const fs::path directory = fs::temp_directory_path() / ("domira-screen-bytes-" + std::to_string(getpid()));
  fs::create_directories(directory);
  bench::printHeader();
  const bool ok = mainMenu(directory) && listScroll(directory);
  fs::remove_all(directory);
  return ok ? 0 : 1;
}
