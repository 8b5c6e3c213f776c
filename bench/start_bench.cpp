// The program's start, with nothing else to do:
//  - `domira --version` beside `sqlite3 -version` (no data file opened, no module loaded);
//  - the start to the sign-on screen: the program started on a pseudo-terminal in a data
//    directory of household items, timed from the fork until the sign-on screen's last
//    words have reached the terminal; beside it the sqlite3 shell opening the same rows
//    and reading the first 20 in key order. The row "1M / 1k" is the program's own median
//    at 1,000,000 items over that at 1,000.
// A turn of each side is the mean of several runs in a row (a start is a few milliseconds).
// Usage: start_bench [--quick]
#include <poll.h>
#include <pty.h>

#include <cstring>
#include <map>

#include "item_sets.h"
#include "side_by_side.h"

namespace {

// Starts the program on a terminal of its own, waits for `words` in what it draws, then
// ends it.
bench::Measure startUntil(const std::string& dir, const char* words) {
  const auto start = std::chrono::steady_clock::now();
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    ::setenv("TERM", "xterm", 1);
    ::execl(DOMIRA_PROGRAM, DOMIRA_PROGRAM, "-d", dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) std::exit(2);
  bench::Measure m;
  std::string seen;
  char chunk[4096];
  while (seen.find(words) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 1) > 0) {
      const ssize_t got = ::read(master, chunk, sizeof chunk);
      if (got <= 0) {
        std::fprintf(stderr, "start_bench: the program ended before the sign-on screen\n");
        std::exit(2);
      }
      seen.append(chunk, static_cast<size_t>(got));
    }
    m.peakAnonKb = std::max(m.peakAnonKb, bench::anonKbOf(pid));
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Esc at the sign-on screen ends the program as a user would, closing the files.
  if (::write(master, "\x1b", 1) != 1) ::kill(pid, SIGTERM);
  // Drain what it writes while it ends, so that it never blocks on a full terminal.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0 && ::read(master, chunk, sizeof chunk) > 0) continue;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  ::close(master);
  return m;
}

}  // namespace

constexpr int kVersionRuns = 20, kStartRuns = 5;

int main(int argc, char** argv) {
  bench::printHeader();
  const bench::Figures version = bench::compare(
      [] { return bench::meanOf(kVersionRuns, [] { return bench::runProgram({DOMIRA_PROGRAM, "--version"}); }); },
      [] { return bench::meanOf(kVersionRuns, [] { return bench::runProgram({"sqlite3", "-version"}); }); });
  bench::printRow("domira --version", "-", version, "sqlite3 -version", "<= 1.5x");
  std::map<std::string, double> median;
  for (const bench::Size& size : bench::sizes(argc, argv)) {
    const bench::fs::path dir = bench::copyOf(bench::itemsDirectory(size.count), bench::scratchPlace("start"));
    const std::string db = bench::itemsDatabase(size.count);
    const bench::Figures f = bench::compare(
        [&] { return bench::meanOf(kStartRuns, [&] { return startUntil(dir, "CONTINUE"); }); },
        [&] {
          return bench::meanOf(kStartRuns, [&] {
            return bench::runProgram(
                {"sqlite3", db, "select * from items order by item collate nocase, room collate nocase limit 20"});
          });
        });
    bench::printRow("start to the sign-on screen", size.name, f, "`sqlite3` opening the rows, reading 20 in key order",
                    "<= 2");
    median[size.name] = f.oursMedian();
    bench::fs::remove_all(dir);
  }
  if (median.count("1M")) {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.2f", median["1M"] / median["1k"]);
    bench::printFigure("start to the sign-on screen, 1M / 1k", "1M", figure, "the same at 1k", "<= 1.2");
  }
  return 0;
}
