/*
 * Starts a program on the slave side of a pseudo-terminal and plays the terminal on the master
 * side, with a libvterm model in memory as the screen. No background thread reads: output is taken
 * in only by readAvailable, which the waiting methods call, so the screen accessors show the state
 * as of the last such call. Each chunk read goes both into output_ and into the model, libvterm
 * calls back into VirtualTerminal during that write, and the answers it produces are sent to the
 * program as input. The exit status is collected once by reap and kept in status_, where a
 * negative value means not yet collected.
 */
#include "pty/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace domira::pty {

namespace {

// ANSI numbers colours red-green-blue, the PC blue-green-red; the exchange is its own
// inverse.
constexpr std::array<int, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Maps the 16 indexed colours to PC numbers; other colours give the fallback, which bold does not
// change. Red is index 1 and becomes 4, or 12 when bold; bright red, index 9, keeps its bit 8 and
// becomes 12 either way.
int pcColour(const VTermColor& colour, int fallback, bool bold) {
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return fallback;
  const int index = colour.indexed.idx;
  if (index >= 16) return fallback;
  const int pc = (index & 8) | kPcColour[index & 7];
  return bold && index < 8 ? pc | 8 : pc;
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+2500, a box-drawing line, takes this branch and becomes E2 94 80.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t count(std::string_view haystack, std::string_view needle) {
  size_t n = 0;
  // The search resumes one byte after each match, so overlapping matches count too.
  for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// True when the last `on` in the stream comes after the last `off`.
bool leftOn(std::string_view stream, std::string_view on, std::string_view off) {
  const size_t lastOn = stream.rfind(on);
  if (lastOn == std::string_view::npos) return false;
  const size_t lastOff = stream.rfind(off);
  return lastOff == std::string_view::npos || lastOff < lastOn;
}

}  // namespace

std::filesystem::path domiraBinary() { return DOMIRA_BINARY; }

// Nested in the class so that plain static functions, which libvterm's C interface needs, can
// reach the private members. The user pointer is the VirtualTerminal registered in the
// constructor.
struct VirtualTerminal::Callbacks {
  static int damage(VTermRect rect, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    // libvterm counts rows from 0 with an exclusive end, so watched row 25 is tested as 24. The
    // initial watchedRow_ of 0 becomes -1 and matches no damage, which leaves watching off.
    const int row = self->watchedRow_ - 1;
    if (row < rect.start_row || row >= rect.end_row) return 1;
    std::string text = self->row(self->watchedRow_);
    // Only a repeat of the latest text is dropped: A, B, A is kept as three entries. Damage
    // merging is left at libvterm's default of one cell at a time, so half-drawn rows are recorded
    // as well.
    if (self->watchedTexts_.empty() || self->watchedTexts_.back() != text) self->watchedTexts_.push_back(std::move(text));
    return 1;
  }
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    switch (prop) {
      case VTERM_PROP_ALTSCREEN: self->alternateScreen_ = value->boolean; break;
      case VTERM_PROP_CURSORVISIBLE: self->cursorVisible_ = value->boolean; break;
      case VTERM_PROP_CURSORSHAPE: self->cursorShape_ = value->number; break;
      default: break;
    }
    return 1;
  }
  static int moveCursor(VTermPos pos, VTermPos, int, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    self->cursorRow_ = pos.row + 1;
    self->cursorCol_ = pos.col + 1;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<VirtualTerminal*>(user)->bells_;
    return 1;
  }
  static void output(const char* bytes, size_t length, void* user) {
    static_cast<VirtualTerminal*>(user)->answers_.append(bytes, length);
  }
};

namespace {
// With no moverect handler libvterm reports moved cells as damage, so a watched row changed by
// scrolling still reaches damage().
const VTermScreenCallbacks kScreenCallbacks = {
    .damage = VirtualTerminal::Callbacks::damage,
    .moverect = nullptr,
    .movecursor = VirtualTerminal::Callbacks::moveCursor,
    .settermprop = VirtualTerminal::Callbacks::setTermProp,
    .bell = VirtualTerminal::Callbacks::bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};
}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, Callbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm refuses the switch to the alternate screen, and alternateScreen_ would
  // stay false.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // The reset comes after the callbacks are set, so the initial cursor and properties reach the
  // members. Row watching is still off here, so it records nothing.
  vterm_screen_reset(screen_, 1);
}

// This frees the screen too, which belongs to the VTerm.
VirtualTerminal::~VirtualTerminal() { vterm_free(vt_); }

void VirtualTerminal::write(std::string_view bytes) {
  // The parser keeps its state between calls, so an escape sequence or UTF-8 character may be
  // split across two writes.
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VirtualTerminal::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

std::string VirtualTerminal::row(int row) const {
  std::string out;
  for (int col = 1; col <= cols_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    // Zero marks an empty cell and -1 the right half of a wide character. Both give a space, so
    // each column adds one character; combining marks after the first code point are left out.
    if (cell.chars[0] == 0 || cell.chars[0] == static_cast<uint32_t>(-1))
      out.push_back(' ');
    else
      appendUtf8(out, cell.chars[0]);
  }
  return out;
}

std::string VirtualTerminal::text() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += row(r) + "\n";
  return out;
}

uint8_t VirtualTerminal::cellAttr(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  // Reverse video shows the pen's background as the text's colour and its foreground behind.
  const bool reverse = cell.attrs.reverse;
  const int foreground = pcColour(reverse ? cell.bg : cell.fg, reverse ? 0 : 7, cell.attrs.bold);
  // The mask keeps the background to three bits, because bit 7 of the attribute is blink. A
  // default cell gives 0x07, and a default cell in reverse video 0x70.
  const int background = pcColour(reverse ? cell.fg : cell.bg, reverse ? 7 : 0, false) & 7;
  return static_cast<uint8_t>(foreground | background << 4 | (cell.attrs.blink ? 0x80 : 0));
}

void VirtualTerminal::watchRow(int row) {
  watchedRow_ = row;
  watchedTexts_.clear();
}

// The exchange empties answers_, so no answer is sent twice.
std::string VirtualTerminal::takeAnswers() { return std::exchange(answers_, {}); }

PtyProgram::PtyProgram(const std::filesystem::path& directory, Options options)
    : terminal_(options.rows, options.cols) {
  terminal_.watchRow(options.watchedRow);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  // Taken before the fork, while the program cannot have changed anything: modesLeftBehind
  // compares against it.
  tcgetattr(slave_, &initialSettings_);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // The close-on-exec flag is not copied by dup2, so the program keeps descriptors 0 to 2 but not
  // these originals.
  fcntl(slave_, F_SETFD, FD_CLOEXEC);

  const std::string program = (options.program.empty() ? domiraBinary() : options.program).string();
  std::vector<std::string> environment = {"TERM=" + options.term, "LANG=C.UTF-8", "HOME=" + directory.string(),
                                          "PATH=/usr/bin:/bin"};
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  // These pointers refer into the strings, so the vector must not change from here until execve.
  // All of this is built before the fork because allocating memory in the child is not
  // async-signal-safe.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string dir = directory.string();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on: the test binary may have threads.
    setsid();
    // Only a session leader can take a controlling terminal, so setsid has to come first. Without
    // one the program would get no SIGWINCH on a resize.
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    const rlimit noCoreFiles{0, 0};  // the tests end it by crash signals on purpose
    setrlimit(RLIMIT_CORE, &noCoreFiles);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. A test then sees exit code 127, or 126 when the directory
    // could not be entered.
    _exit(127);
  }
  // Lets readAvailable read until nothing is left without blocking. The slave side is a separate
  // open file, so the program's own reads and writes still block.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProgram::~PtyProgram() {
  // Once the status is collected the pid may belong to another process, so the kill is limited to
  // a program not yet reaped.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  close(master_);
  close(slave_);
}

void PtyProgram::readAvailable(std::chrono::milliseconds wait) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return;
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t n = read(master_, buffer.data(), buffer.size());
    if (n <= 0) break;
    const std::string_view bytes(buffer.data(), static_cast<size_t>(n));
    output_ += bytes;
    terminal_.write(bytes);
  }
  const std::string answers = terminal_.takeAnswers();
  // A program that queries the terminal, for example for the cursor position, may wait for this
  // reply before it draws on.
  if (!answers.empty()) send(answers);
}

bool PtyProgram::reap(bool block) {
  if (status_ >= 0) return true;
  int status = 0;
  if (waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_) return false;
  // Exit code 3 is stored as 3, and an end by SIGKILL as 128 + 9 = 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool PtyProgram::running() {
  readAvailable(0ms);
  return !reap(false);
}

bool PtyProgram::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return terminal_.text().find(text) != std::string::npos; }, timeout);
}

bool PtyProgram::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the clock, so even a zero timeout checks once. The condition sees the screen
    // only after a whole batch of output; a text shown and replaced within one batch needs
    // watchRow.
    if (condition()) return true;
    if (reap(false)) {
      readAvailable(0ms);  // what it wrote last
      return condition();
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    readAvailable(20ms);
  }
}

// Runs for the full time even if the program ends earlier.
void PtyProgram::settle(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) readAvailable(20ms);
}

void PtyProgram::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    // A full input queue makes the non-blocking write fail; wait up to 100 ms for room, then retry
    // the same bytes.
    if (n <= 0) {
      pollfd fd{master_, POLLOUT, 0};
      poll(&fd, 1, 100);
      continue;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PtyProgram::resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  // The model changes size before the program is told, so the redraw it sends in response lands on
  // a screen of the new size.
  terminal_.resize(rows, cols);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel tells the program by SIGWINCH
}

void PtyProgram::signal(int signalNumber) { kill(pid_, signalNumber); }

int PtyProgram::exitCode(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() >= end) return -1;
    // Reading while waiting matters: a program blocked on a full terminal buffer could never reach
    // its exit.
    readAvailable(20ms);
  }
  readAvailable(0ms);
  return status_;
}

std::string PtyProgram::modesLeftBehind() {
  readAvailable(0ms);
  std::string left;
  if (terminal_.alternateScreen()) left += "the alternate screen is still on\n";
  if (!terminal_.cursorVisible()) left += "the cursor is hidden\n";
  // The keyboard flags form a stack, so pushes and pops are counted: two pushes and one pop leave
  // one behind. The modes below are plain switches, where the last sequence decides.
  if (count(output_, "\x1b[>1u") > count(output_, "\x1b[<u")) left += "the kitty keyboard flags were not popped\n";
  if (leftOn(output_, "\x1b[>4;2m", "\x1b[>4;0m")) left += "modifyOtherKeys is still on\n";
  if (leftOn(output_, "\x1b[?7l", "\x1b[?7h")) left += "autowrap is still off\n";
  termios now{};
  tcgetattr(slave_, &now);
  // Of the control characters only VMIN and VTIME are compared; line speeds are not compared
  // separately.
  if (now.c_iflag != initialSettings_.c_iflag || now.c_oflag != initialSettings_.c_oflag ||
      now.c_lflag != initialSettings_.c_lflag || now.c_cflag != initialSettings_.c_cflag ||
      now.c_cc[VMIN] != initialSettings_.c_cc[VMIN] || now.c_cc[VTIME] != initialSettings_.c_cc[VTIME])
    left += "the terminal settings (termios) were not restored\n";
  return left;
}

}  // namespace domira::pty
