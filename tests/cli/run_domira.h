// Runs the real program as a user would from a shell: arguments, an environment, a
// working directory, no terminal; gives back the exit code and what it wrote.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace domira::testing {

struct Ran {
  int exitCode;  // -1 when a signal ended it
  std::string out, err;
};

// `environment` holds NAME=VALUE entries added to (or replacing) the test's own; "NAME="
// with nothing after the sign removes NAME. `program` is the domira binary of this build
// unless given (a copy of it elsewhere).
Ran runDomira(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
              const std::vector<std::string>& environment = {}, const std::filesystem::path& program = {});

// The program started and not yet waited for, so that a test can act while it runs
// (send it a signal); wait() gives back what runDomira would have.
class RunningDomira {
 public:
  RunningDomira(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                const std::vector<std::string>& environment = {}, const std::filesystem::path& program = {});
  ~RunningDomira();
  int pid() const { return pid_; }
  // True once the program has ended (it is still there to be waited for).
  bool ended() const;
  Ran wait();

 private:
  int pid_ = -1;
  std::filesystem::path outPath_, errPath_;
};

// The names of the entries of a directory, sorted.
std::vector<std::string> entriesOf(const std::filesystem::path& directory);

// Everything under a directory, its subdirectories too, by relative path: a file as a
// hash of its bytes and its mode, a link as where it points (not followed), a folder as
// its mode; for telling that a command changed nothing.
std::map<std::string, std::string> contentsUnder(const std::filesystem::path& directory);

}  // namespace domira::testing
