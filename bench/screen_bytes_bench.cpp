// Counts the bytes the terminal is sent: the main menu opening over the sign-on window
// and its highlight moving by one item; the home inventory list scrolling by one row at
// Down on its last row and Up on its first, with the terminal's scroll region and with
// changed cells alone. Also times the difference of two screens.
// Usage: screen_bytes_bench
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "household_items.h"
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

// What the terminal console would be given before one key is read: the screen and the
// areas that scrolled on the way to it.
struct Frame {
  CellScreen screen;
  std::vector<ScrolledArea> scrolled;
};

// Plays a script of keys and keeps a frame each time a key is read.
class RecordingConsole : public Console {
 public:
  explicit RecordingConsole(std::deque<Key> keys) : keys_(std::move(keys)) {}
  void show(const CellScreen& screen) override { shown_ = screen; }
  Key readKey() override {
    waits.push_back({shown_, std::move(scrolled_)});
    scrolled_.clear();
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
  CellScreen shown_;
  std::vector<ScrolledArea> scrolled_;
};

struct Program {
  explicit Program(std::deque<Key> keys, const fs::path& directory)
      : console(std::move(keys)), ctx(Platform{console, clock, printer}, directory) {}
  RecordingConsole console;
  FixedClock clock{ClockReading{{1990, 1, 5}, 0}};
  CapturedPrinter printer;
  ProgramContext ctx;
};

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
  const CellScreen& signOn = p.console.waits[0].screen;
  const CellScreen& menu = p.console.waits[1].screen;
  const CellScreen& moved = p.console.waits[2].screen;

  const size_t openBytes = renderDifference(&signOn, menu).size();
  const size_t moveBytes = renderDifference(&menu, moved).size();
  if (std::getenv("SHOW_BYTES")) {
    for (char c : renderDifference(&menu, moved)) std::fputs(c == '\x1b' ? "\\e" : std::string(1, c).c_str(), stderr);
    std::fputs("\n", stderr);
  }
  const size_t fullBytes = renderDifference(nullptr, menu).size();
  std::printf("main menu over the sign-on window: %zu bytes\n", openBytes);
  std::printf("highlight moved by one item:       %zu bytes (66 with colours set whole each time; goal <= 60)\n",
              moveBytes);
  std::printf("(the whole main menu from nothing: %zu bytes)\n", fullBytes);

  constexpr int kRounds = 20000;
  size_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) sink += renderDifference(&menu, moved).size();
  const double micros =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kRounds;
  std::printf("difference of two screens: %.2f microseconds (%zu)\n", micros, sink / kRounds);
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
  };
  for (const Step step : {Step{"Down at the last row", 1, 2}, Step{"Up at the first row", 3, 4}}) {
    const CellScreen& before = p.console.waits[step.from].screen;
    const Frame& after = p.console.waits[step.to];
    if (after.scrolled.size() != 1) {
      std::fprintf(stderr, "%s: the list scrolled %zu times, expected once\n", step.name, after.scrolled.size());
      return false;
    }
    const Area area = after.scrolled[0].area;
    const size_t cellsOnly = renderDifference(&before, after.screen).size();
    const std::string scrolledBytes = renderDifference(&before, after.screen, {}, after.scrolled);
    const size_t scrolled = scrolledBytes.size();
    if (std::getenv("SHOW_BYTES")) {
      for (char c : scrolledBytes) std::fputs(c == '\x1b' ? "\\e" : std::string(1, c).c_str(), stderr);
      std::fputs("\n", stderr);
    }
    const int newRow = after.scrolled[0].lines > 0 ? area.row + area.rows - 1 : area.row;
    const size_t goal = oneRowBytes(after.screen, newRow) + scrollCommandBytes(area.row, area.row + area.rows - 1);
    std::printf("%s: %zu bytes with the scroll region, %zu with changed cells alone (goal <= one row %zu + scroll "
                "command %zu = %zu)\n",
                step.name, scrolled, cellsOnly, oneRowBytes(after.screen, newRow),
                scrollCommandBytes(area.row, area.row + area.rows - 1), goal);
  }
  for (const FileDef& def : kFiles) p.ctx.file(def.id).close();
  return true;
}

}  // namespace

int main() {
  const fs::path directory = fs::temp_directory_path() / ("domira-screen-bytes-" + std::to_string(getpid()));
  fs::create_directories(directory);
  const bool ok = mainMenu(directory) && listScroll(directory);
  fs::remove_all(directory);
  return ok ? 0 : 1;
}
