// Counts the bytes the terminal is sent for the main menu: opening it over the sign-on
// window, and moving its highlight by one item, which should write only the cells that
// changed (tens of bytes, not the screen). Also times the difference of two screens.
// Usage: screen_bytes_bench
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <vector>

#include "context/program_context.h"
#include "pc/ansi_renderer.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/printer.h"
#include "shell/sign_on.h"

namespace {

using namespace domira;

// Plays a script of keys and keeps the screen the user sees each time a key is read.
class RecordingConsole : public Console {
 public:
  explicit RecordingConsole(std::deque<Key> keys) : keys_(std::move(keys)) {}
  void show(const CellScreen& screen) override { shown_ = screen; }
  Key readKey() override {
    waits.push_back(shown_);
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool keyWaiting() override { return !keys_.empty(); }
  void beep() override {}

  std::vector<CellScreen> waits;

 private:
  std::deque<Key> keys_;
  CellScreen shown_;
};

}  // namespace

int main() {
  // Sign-on, Enter into the main menu, Down to the next item, Esc and Esc out.
  RecordingConsole console({Key::Enter, Key::Down, Key::Esc, Key::Esc});
  FixedClock clock{ClockReading{{1990, 1, 5}, 0}};
  CapturedPrinter printer;
  ProgramContext ctx(Platform{console, clock, printer}, std::filesystem::temp_directory_path());
  SIGN_ON(ctx);
  if (console.waits.size() < 3) {
    std::fprintf(stderr, "the program read %zu keys, expected 4\n", console.waits.size());
    return 1;
  }
  const CellScreen& signOn = console.waits[0];
  const CellScreen& menu = console.waits[1];
  const CellScreen& moved = console.waits[2];

  const size_t openBytes = renderDifference(&signOn, menu).size();
  const size_t moveBytes = renderDifference(&menu, moved).size();
  const size_t fullBytes = renderDifference(nullptr, menu).size();
  std::printf("main menu over the sign-on window: %zu bytes\n", openBytes);
  std::printf("highlight moved by one item:      %zu bytes\n", moveBytes);
  std::printf("(the whole main menu from nothing: %zu bytes)\n", fullBytes);

  constexpr int kRounds = 20000;
  size_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) sink += renderDifference(&menu, moved).size();
  const double micros =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kRounds;
  std::printf("difference of two screens: %.2f microseconds (%zu)\n", micros, sink / kRounds);
  return 0;
}
