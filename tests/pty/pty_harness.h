// Runs the real program in a pseudo-terminal and reads back what it drew, with libvterm
// as the terminal:
//
//   PtyProgram p(dir.path());
//   ASSERT_TRUE(p.waitForText("PRESS ENTER")) << p.screenText();
//   p.send("\r");
//   EXPECT_EQ(p.cellAttr(25, 1), attr(colour::LightGrey, colour::Black));
//   EXPECT_EQ(p.exitCode(), 0);
//   EXPECT_EQ(p.modesLeftBehind(), "");
//
// Rows and columns count from 1, as on the program's own screen.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace domira::pty {

using namespace std::chrono_literals;

// A terminal emulator in memory: fed the bytes a program writes, it keeps the screen.
class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int cols);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void write(std::string_view bytes);
  void resize(int rows, int cols);

  // One row as UTF-8 text, every column of it.
  std::string row(int row) const;
  // All rows, each ended by a newline.
  std::string text() const;
  // The cell's colours as a PC text attribute (foreground, background, blink).
  uint8_t cellAttr(int row, int col) const;

  bool alternateScreen() const { return alternateScreen_; }
  bool cursorVisible() const { return cursorVisible_; }
  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }
  int cursorShape() const { return cursorShape_; }  // libvterm's VTERM_PROP_CURSORSHAPE_*
  int bells() const { return bells_; }
  // What the terminal answered to queries, for the program to read.
  std::string takeAnswers();

  // Keeps every text that a row shows, however briefly: the program may draw several
  // screens in one write.
  void watchRow(int row);
  const std::vector<std::string>& textsOfWatchedRow() const { return watchedTexts_; }

  struct Callbacks;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, cols_;
  bool alternateScreen_ = false;
  bool cursorVisible_ = true;
  int cursorRow_ = 1, cursorCol_ = 1;
  int cursorShape_ = 1;
  int bells_ = 0;
  std::string answers_;
  int watchedRow_ = 0;
  std::vector<std::string> watchedTexts_;
};

// The domira binary of this build.
std::filesystem::path domiraBinary();

// The program in a pseudo-terminal of rows x cols, started in `directory`.
class PtyProgram {
 public:
  struct Options {
    int rows = 25;
    int cols = 80;
    std::string term = "xterm-256color";
    std::vector<std::string> environment;  // more NAME=value entries
    std::vector<std::string> arguments;    // after the program's name
    std::filesystem::path program;         // empty: the domira binary of this build
    int watchedRow = 25;                   // see VirtualTerminal::watchRow

    static Options ofSize(int rows, int cols) {
      Options o;
      o.rows = rows;
      o.cols = cols;
      return o;
    }
  };

  explicit PtyProgram(const std::filesystem::path& directory) : PtyProgram(directory, Options{}) {}
  PtyProgram(const std::filesystem::path& directory, Options options);
  ~PtyProgram();  // kills the program if it still runs
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Reads the program's output until `text` is on the screen; false when the time runs
  // out or the program ends first.
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = 10s);
  // Reads the program's output until `condition` holds (on the screen, the bells...);
  // false when the time runs out or the program ends first. Prefer it to settle(): a
  // busy machine may take longer than any fixed pause.
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);
  // Reads the program's output for a while (for checking that something does NOT come).
  void settle(std::chrono::milliseconds time = 300ms);
  void send(std::string_view bytes);
  void resize(int rows, int cols);
  void signal(int signalNumber);

  std::string screenRow(int row) const { return terminal_.row(row); }
  std::string screenText() const { return terminal_.text(); }
  uint8_t cellAttr(int row, int col) const { return terminal_.cellAttr(row, col); }
  const VirtualTerminal& terminal() const { return terminal_; }
  // Every text the watched row (25 unless the options say otherwise) has shown.
  const std::vector<std::string>& textsOfWatchedRow() const { return terminal_.textsOfWatchedRow(); }
  // Everything the program wrote so far.
  const std::string& output() const { return output_; }

  // Waits for the program to end: its exit code, 128 + the signal that ended it, or -1
  // when it still runs after `timeout`.
  int exitCode(std::chrono::milliseconds timeout = 10s);
  bool running();

  // What the program left changed in the terminal after it ended: "" when it gave it
  // back as it found it, otherwise one line per mode left behind.
  std::string modesLeftBehind();

 private:
  void readAvailable(std::chrono::milliseconds wait);
  bool reap(bool block);

  VirtualTerminal terminal_;
  int master_ = -1;
  int slave_ = -1;  // kept open to read the terminal's settings after the program ends
  termios initialSettings_{};
  pid_t pid_ = -1;
  int status_ = -1;
  std::string output_;
};

// The bytes an xterm sends for the keys the tests press.
namespace keys {
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view CtrlEnter = "\n";
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Up = "\x1b[A";
inline constexpr std::string_view Down = "\x1b[B";
inline constexpr std::string_view Home = "\x1b[H";
inline constexpr std::string_view End = "\x1b[F";
}  // namespace keys

}  // namespace domira::pty
