#include "pc/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/ansi_renderer.h"
#include "pc/key_parser.h"
#include "pc/terminal_modes.h"
#include "pc/terminal_type.h"
#include "pc/word_wrap.h"

namespace domira {

namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

// The signals that end the program; the terminal is given back before they do.
constexpr std::array kEndingSignals = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGSEGV, SIGABRT,
                                       SIGBUS,  SIGFPE,  SIGILL,  SIGXFSZ, SIGXCPU};

// What a signal handler needs to give the terminal back. A handler can reach nothing but
// process-wide state, so this is the program's one such object; it is filled before the
// handlers are installed and read only with write() and tcsetattr(), which are safe there.
struct SignalRestore {
  termios saved{};
  std::array<char, 256> leave{};
  size_t leaveLength = 0;
  volatile sig_atomic_t armed = 0;
};
SignalRestore signalRestore;

void writeAllRaw(const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(kOutput, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void restoreTerminalFromSignal() {
  if (!signalRestore.armed) return;
  signalRestore.armed = 0;
  writeAllRaw(signalRestore.leave.data(), signalRestore.leaveLength);
  tcsetattr(kInput, TCSANOW, &signalRestore.saved);
}

extern "C" void restoreAndEnd(int signal) {
  const int savedErrno = errno;
  restoreTerminalFromSignal();
  // The handler was reset to the default on entry (SA_RESETHAND): the signal, raised
  // again, ends the program as it would have without us (a crash still dumps core).
  raise(signal);
  errno = savedErrno;
}

int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

termios rawMode(termios t) {
  // Keys arrive byte by byte, unechoed and unchanged: CR and LF stay apart (Enter and
  // Ctrl-J are different keys), Ctrl-C, Ctrl-\ and Ctrl-Q are bytes, not signals or flow
  // control.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

struct TerminalSize {
  int rows = kScreenRows;
  int cols = kScreenCols;
  bool largeEnough() const { return rows >= kScreenRows && cols >= kScreenCols; }
};

TerminalSize terminalSize() {
  winsize ws{};
  if (ioctl(kOutput, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {};
  return {ws.ws_row, ws.ws_col};
}

// The message, broken at words to the terminal's width, each line placed at its row.
std::string tooSmallMessage(TerminalSize size) {
  const std::string text = "The terminal is too small for DOMIRA: it has " + std::to_string(size.cols) +
                           " columns and " + std::to_string(size.rows) + " rows, and DOMIRA needs " +
                           std::to_string(kScreenCols) + " columns and " + std::to_string(kScreenRows) +
                           " rows. Please make it larger, or press Ctrl-C to end DOMIRA.";
  std::string out;
  int row = 1;
  for (const std::string& line : wrapWords(text, static_cast<size_t>(std::max(size.cols, 1)))) {
    if (row > size.rows) break;
    out += "\x1b[" + std::to_string(row++) + ";1H" + line;
  }
  return out;
}

struct TerminalLost : std::runtime_error {
  TerminalLost() : std::runtime_error("the terminal has closed") {}
};

}  // namespace

class TerminalConsole::Impl {
 public:
  Impl() : modes_(terminalModesFor(termName())), renderer_(modes_.style) {
    if (!isatty(kInput) || !isatty(kOutput))
      throw std::runtime_error("DOMIRA runs in a terminal: its standard input and output must be a terminal");
    if (const auto why = whyTerminalCannotShowTheScreen(termName())) throw std::runtime_error(*why);
    if (signalRestore.armed) throw std::runtime_error("the terminal is already in use");
    if (tcgetattr(kInput, &saved_) != 0)
      throw std::runtime_error(std::string("cannot read the terminal's settings: ") + std::strerror(errno));
    if (modes_.leave.size() > signalRestore.leave.size()) throw std::logic_error("terminal restore string too long");
    watchResizes();
    armSignalRestore();
    const termios raw = rawMode(saved_);
    tcsetattr(kInput, TCSANOW, &raw);
    writeAll(modes_.enter);
  }

  ~Impl() {
    writeAll(modes_.leave);
    tcsetattr(kInput, TCSANOW, &saved_);
    signalRestore.armed = 0;
    for (size_t i = 0; i < kEndingSignals.size(); ++i) sigaction(kEndingSignals[i], &previousActions_[i], nullptr);
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    if (resizeFd_ >= 0) close(resizeFd_);
  }

  void show(const CellScreen& screen) {
    if (takeResizeSignals()) forgetShownScreen();
    waitUntilLargeEnough();
    if (pictureShown_ && shown_ && !sameCells(*shown_, screen)) {
      writeAll(pictureRemoval_);
      pictureShown_ = false;
      forgetShownScreen();
    }
    writeAll(renderer_.frame(shown_ ? &*shown_ : nullptr, screen, scrolled_));
    shown_ = screen;
    scrolled_.clear();
  }

  void scrolled(Area area, int lines) { scrolled_.push_back({area, lines}); }

  static bool sameCells(const CellScreen& a, const CellScreen& b) {
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenCols; ++col)
        if (!(a.at(row, col) == b.at(row, col))) return false;
    return true;
  }

  void showOver(int row, int col, std::string_view bytes, std::string_view removal) {
    writeAll("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
    writeAll(bytes);
    renderer_.forgetTerminalState();  // the picture's bytes set colours and move the cursor
    pictureRemoval_ = removal;
    pictureShown_ = true;
  }

  Key readKey() {
    while (keys_.empty()) pump(true);
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
  }

  bool keyWaiting() {
    pump(false);
    // A lone Esc is a key only once no byte has followed it in time: that short while is
    // waited out, so that an Esc typed just before the question is not left for later.
    if (keys_.empty() && parser_.deadline()) pump(true);
    return !keys_.empty();
  }

  void beep() { writeAll("\a"); }

 private:
  static std::string termName() {
    const char* term = std::getenv("TERM");
    return term ? term : "";
  }

  // SIGWINCH is taken through a descriptor, so a resize wakes the key wait like a key.
  void watchResizes() {
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_BLOCK, &resize, &previousMask_);
    resizeFd_ = signalfd(-1, &resize, SFD_NONBLOCK | SFD_CLOEXEC);
  }

  void armSignalRestore() {
    signalRestore.saved = saved_;
    std::copy(modes_.leave.begin(), modes_.leave.end(), signalRestore.leave.begin());
    signalRestore.leaveLength = modes_.leave.size();
    signalRestore.armed = 1;
    struct sigaction action {};
    action.sa_handler = restoreAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], &action, &previousActions_[i]);
      // A signal the program was started to ignore (SIGHUP under nohup) stays ignored.
      if (previousActions_[i].sa_handler == SIG_IGN) sigaction(kEndingSignals[i], &previousActions_[i], nullptr);
    }
  }

  void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(kOutput, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a terminal that is gone is noticed when keys are read
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Reads what the terminal has sent (waiting for it when `wait`), and turns it into
  // keys; refused keys are answered with a beep here.
  void pump(bool wait) {
    const std::optional<int64_t> deadline = parser_.deadline();
    int timeoutMs = 0;
    if (wait) timeoutMs = deadline ? static_cast<int>(std::max<int64_t>(0, *deadline - monotonicMs())) : -1;
    std::array<pollfd, 2> fds = {pollfd{kInput, POLLIN, 0}, pollfd{resizeFd_, POLLIN, 0}};
    const int ready = poll(fds.data(), resizeFd_ >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0 && errno != EINTR) throw TerminalLost();
    if (ready > 0 && fds[1].revents & POLLIN) redrawAfterResize();
    if (ready > 0 && fds[0].revents & (POLLIN | POLLHUP | POLLERR)) readInput();
    parser_.timeout(monotonicMs());
    while (parser_.hasEvent()) {
      const KeyEvent e = parser_.takeEvent();
      if (e.kind == KeyEvent::Kind::Refused)
        beep();
      else
        keys_.push_back(e.key);
    }
  }

  void readInput() {
    std::array<char, 256> buffer;
    const ssize_t n = ::read(kInput, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) throw TerminalLost();
    parser_.feed(std::string_view(buffer.data(), static_cast<size_t>(n)), monotonicMs());
  }

  bool takeResizeSignals() {
    if (resizeFd_ < 0) return false;
    signalfd_siginfo info;
    bool any = false;
    while (::read(resizeFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
    return any;
  }

  // After a resize the terminal may have moved or dropped what it showed: draw it anew.
  void redrawAfterResize() {
    if (!takeResizeSignals()) return;
    const std::optional<CellScreen> last = shown_;
    forgetShownScreen();
    if (last) show(*last);
  }

  void forgetShownScreen() {
    writeAll("\x1b[0m\x1b[H\x1b[2J");
    renderer_.forgetTerminalState();
    shown_.reset();
    scrolled_.clear();
  }

  // A terminal smaller than the screen gets a message instead, until it is made larger.
  // What is typed meanwhile is dropped, as the user cannot see what it would do, except
  // Ctrl-C, which ends the program.
  void waitUntilLargeEnough() {
    TerminalSize size = terminalSize();
    if (size.largeEnough()) return;
    while (!size.largeEnough()) {
      writeAll("\x1b[0m\x1b[H\x1b[2J" + tooSmallMessage(size));
      std::array<pollfd, 2> fds = {pollfd{kInput, POLLIN, 0}, pollfd{resizeFd_, POLLIN, 0}};
      if (poll(fds.data(), resizeFd_ >= 0 ? 2 : 1, resizeFd_ >= 0 ? -1 : 500) < 0 && errno != EINTR)
        throw TerminalLost();
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) dropInputUnlessCtrlC();
      takeResizeSignals();
      size = terminalSize();
    }
    forgetShownScreen();
  }

  void dropInputUnlessCtrlC() {
    std::array<char, 256> buffer;
    const ssize_t n = ::read(kInput, buffer.data(), buffer.size());
    if (n == 0) throw TerminalLost();
    if (n < 0) return;
    KeyParser parser;
    parser.feed(std::string_view(buffer.data(), static_cast<size_t>(n)), monotonicMs());
    while (parser.hasEvent())
      if (parser.takeEvent() == KeyEvent::of(Key::CtrlBreak)) throw ConsoleQuit();
  }

  const TerminalModes modes_;
  AnsiRenderer renderer_;  // after modes_, whose style it takes
  termios saved_{};
  sigset_t previousMask_{};
  std::array<struct sigaction, kEndingSignals.size()> previousActions_{};
  int resizeFd_ = -1;
  KeyParser parser_;
  std::deque<Key> keys_;
  std::optional<CellScreen> shown_;  // what the terminal shows now; none after a clear
  bool pictureShown_ = false;         // a picture of showOver() lies over it
  std::string pictureRemoval_;
  std::vector<ScrolledArea> scrolled_;  // how areas of the screen moved since it was shown
};

std::unique_ptr<TerminalConsole> TerminalConsole::start() {
  return std::unique_ptr<TerminalConsole>(new TerminalConsole(std::make_unique<Impl>()));
}
TerminalConsole::TerminalConsole(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TerminalConsole::~TerminalConsole() = default;
void TerminalConsole::show(const CellScreen& screen) { impl_->show(screen); }
Key TerminalConsole::readKey() { return impl_->readKey(); }
bool TerminalConsole::keyWaiting() { return impl_->keyWaiting(); }
void TerminalConsole::beep() { impl_->beep(); }
void TerminalConsole::scrolled(Area area, int lines) { impl_->scrolled(area, lines); }
void TerminalConsole::showOver(int row, int col, std::string_view bytes, std::string_view removal) {
  impl_->showOver(row, col, bytes, removal);
}

}  // namespace domira
