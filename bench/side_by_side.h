// One way for every benchmark to take and report its figures: our side and its peer run
// in turns within one run (so that a busy moment of the shared machine falls on both),
// three turns at each size, the ratio of each turn, and the median and spread of them.
// Memory is the peak of the process's anonymous memory (RssAnon in /proc/PID/status,
// sampled every millisecond while it runs): a data file mapped into the process is the
// page cache's, not the program's own.
//
// A benchmark prints one Markdown table row per figure; `bench/run-all` gathers the rows
// of every benchmark into one table for bench/README.md:
//
//   bench::Figures f = bench::compare(
//       [&] { return bench::runProgram({domira, "-d", dir, "export", "csv", "items"}); },
//       [&] { return bench::runProgram({"sqlite3", "-csv", db, "select ..."}); });
//   bench::printRow("export csv items", "1M", f, "<= 1.0x sqlite3 -csv", "sqlite3 -csv");
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// What one run of one side took.
struct Measure {
  double seconds = 0;
  long peakAnonKb = 0;  // 0 when not measured
};

constexpr int kTurns = 3;

// The RssAnon of process `pid` in kB, or -1 once it has none (ended).
inline long anonKbOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  return -1;
}

// Waits for `pid` to end, sampling its RssAnon; the peak goes to `peakKb`. False when it
// did not exit with 0.
inline bool waitSampling(pid_t pid, long& peakKb) {
  peakKb = 0;
  int status = 0;
  // Its end is seen the moment it comes, not at the next sample: a run of a millisecond or
  // two (--version) is not rounded up to the sampling's step.
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    peakKb = std::max(peakKb, anonKbOf(pid));
    if (ended < 0) {
      ::usleep(1000);
      continue;
    }
    pollfd p{ended, POLLIN, 0};
    ::poll(&p, 1, 1);
  }
  if (ended >= 0) ::close(ended);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where a program's standard input comes from and its output goes: /dev/null unless named.
struct Redirect {
  std::string input = "/dev/null";
  std::string output = "/dev/null";
};

// Runs a program to its end (timed from the fork to its exit, as a shell would start it).
// A failed run ends the benchmark with code 2: a figure of a run that failed means nothing.
inline Measure runProgram(const std::vector<std::string>& argv, const Redirect& io = {}) {
  // The child's memory is sampled only once it has become the program: until its exec it
  // is a copy of this process, whose memory is not the program's. The exec closes the
  // pipe's end it holds.
  int execSeen[2];
  if (::pipe2(execSeen, O_CLOEXEC) != 0) std::exit(2);
  const auto start = std::chrono::steady_clock::now();
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(execSeen[0]);
    const int in = ::open(io.input.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(io.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(execSeen[1]);
  char none;
  while (pid > 0 && ::read(execSeen[0], &none, 1) < 0 && errno == EINTR) {
  }
  ::close(execSeen[0]);
  Measure m;
  const bool ok = pid > 0 && waitSampling(pid, m.peakAnonKb);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) {
    std::fprintf(stderr, "bench: %s failed\n", argv.empty() ? "?" : argv[0].c_str());
    std::exit(2);
  }
  return m;
}

// Runs `work` in a child of this process, so that its memory is measured alone and
// nothing it leaves behind touches the next turn; timed inside the child, after `setup`
// (untimed, such as a fresh copy of the files).
inline Measure runForked(const std::function<void()>& work, const std::function<void()>& setup = {}) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) std::exit(2);
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeEnds[0]);
    if (setup) setup();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool sent = ::write(pipeEnds[1], &seconds, sizeof seconds) == sizeof seconds;
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  Measure m;
  const bool ok = pid > 0 && waitSampling(pid, m.peakAnonKb);
  const bool got = ::read(pipeEnds[0], &m.seconds, sizeof m.seconds) == sizeof m.seconds;
  ::close(pipeEnds[0]);
  if (!ok || !got) {
    std::fprintf(stderr, "bench: a forked run failed\n");
    std::exit(2);
  }
  return m;
}

// A side that takes a few milliseconds (a start of a program) as the mean of `times` runs
// in a row, so that one busy moment of the machine is not the whole turn.
inline Measure meanOf(int times, const std::function<Measure()>& run) {
  Measure mean;
  for (int i = 0; i < times; ++i) {
    const Measure one = run();
    mean.seconds += one.seconds / times;
    mean.peakAnonKb = std::max(mean.peakAnonKb, one.peakAnonKb);
  }
  return mean;
}

// The turns of both sides and the ratio of each turn.
struct Figures {
  std::array<Measure, kTurns> ours, peer;
  std::array<double, kTurns> ratio;  // ours / peer of the same turn

  static double median(std::array<double, kTurns> v) {
    std::sort(v.begin(), v.end());
    return v[kTurns / 2];
  }
  double ratioMin() const { return *std::min_element(ratio.begin(), ratio.end()); }
  double ratioMedian() const { return median(ratio); }
  double ratioMax() const { return *std::max_element(ratio.begin(), ratio.end()); }
  double oursMedian() const { return median({ours[0].seconds, ours[1].seconds, ours[2].seconds}); }
  double peerMedian() const { return median({peer[0].seconds, peer[1].seconds, peer[2].seconds}); }
  static long peakOf(const std::array<Measure, kTurns>& m) {
    long kb = 0;
    for (const Measure& x : m) kb = std::max(kb, x.peakAnonKb);
    return kb;
  }
};

// Runs each side once unmeasured (a warm cache for both), then both in turns.
inline Figures compare(const std::function<Measure()>& ours, const std::function<Measure()>& peer) {
  ours();
  peer();
  Figures f;
  for (int t = 0; t < kTurns; ++t) {
    f.ours[t] = ours();
    f.peer[t] = peer();
    f.ratio[t] = f.ours[t].seconds / f.peer[t].seconds;
  }
  return f;
}

// A time in the unit that reads best.
inline std::string timeText(double seconds) {
  char text[32];
  if (seconds >= 1) std::snprintf(text, sizeof text, "%.2f s", seconds);
  else if (seconds >= 1e-3) std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  else std::snprintf(text, sizeof text, "%.0f us", seconds * 1e6);
  return text;
}

inline std::string memoryText(long kb) {
  if (kb <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", kb / 1024.0);
  return text;
}

// The header of the rows printRow() prints.
inline void printHeader() {
  std::printf("| what | size | ours / peer: min, median, max | ours (median) | peer (median) | peer | "
              "ours, peak anon | peer, peak anon | goal |\n|---|---|---|---|---|---|---|---|---|\n");
}

// One row of the table: the ratio's spread, both medians and both memory peaks.
inline void printRow(const std::string& what, const std::string& size, const Figures& f, const std::string& peer,
                     const std::string& goal) {
  std::printf("| %s | %s | %.2f, %.2f, %.2f | %s | %s | %s | %s | %s | %s |\n", what.c_str(), size.c_str(), f.ratioMin(),
              f.ratioMedian(), f.ratioMax(), timeText(f.oursMedian()).c_str(), timeText(f.peerMedian()).c_str(),
              peer.c_str(), memoryText(Figures::peakOf(f.ours)).c_str(), memoryText(Figures::peakOf(f.peer)).c_str(),
              goal.c_str());
  std::fflush(stdout);
}

// A row that is a count or a ratio of our own figures (bytes, 1M / 1k) rather than a
// comparison of times.
inline void printFigure(const std::string& what, const std::string& size, const std::string& figure,
                        const std::string& peer, const std::string& goal) {
  std::printf("| %s | %s | %s | | | %s | | | %s |\n", what.c_str(), size.c_str(), figure.c_str(), peer.c_str(),
              goal.c_str());
  std::fflush(stdout);
}

// The sizes every row is measured at, with the names the table gives them; `bench/run-all
// --quick` passes --quick, which keeps the two smaller. A count given instead (`3000000`)
// measures that size alone, by hand, as when memory is to be shown flat past the table's.
struct Size {
  long count;
  std::string name;
};
inline std::vector<Size> sizes(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  if (argc > 1 && std::isdigit(static_cast<unsigned char>(argv[1][0]))) {
    const long count = std::atol(argv[1]);
    return {{count, count % 1000000 == 0 ? std::to_string(count / 1000000) + "M" : std::to_string(count)}};
  }
  std::vector<Size> all = {{1000, "1k"}, {100000, "100k"}, {1000000, "1M"}};
  if (quick) all.pop_back();
  return all;
}

}  // namespace bench
