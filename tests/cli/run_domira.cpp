/*
 * Starts the domira binary as a child process and collects its exit status and output for the
 * tests. The constructor spawns it with both output streams sent to files, and wait() reaps it,
 * reads those files and deletes them, so the output can be had only after the child has ended. The
 * file names derive from the working directory, so two runs at once need different ones. The
 * directory helpers give sorted, comparable pictures of what a run left behind.
 */
#include "cli/run_domira.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "testing/test_context.h"

extern char** environ;

namespace domira::testing {

namespace {

// Each change needs its '=' sign, which is kept in the compared name: "HOME=" then cannot match an
// entry such as "HOMEPAGE=x". Old entries go first, so a name never stands twice; "HOME=" alone is
// no longer than its name and adds nothing back.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    if (change.size() > name.size()) env.push_back(change);
  }
  return env;
}

}  // namespace

RunningDomira::RunningDomira(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                             const std::vector<std::string>& environment, const std::filesystem::path& program)
    // The output goes to files beside the working directory, never into it.
    : outPath_(workingDirectory.string() + ".out"), errPath_(workingDirectory.string() + ".err") {
  const std::string binary = program.empty() ? DOMIRA_BINARY : program.string();
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // These pointers refer into the strings of argv, which must stay unchanged until the spawn; the
  // null pointer ends the list.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env = mergedEnvironment(environment);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in the order added: the output files are opened before the directory changes,
  // so a relative path means the same file to the child as to wait().
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // no controlling terminal
  pid_t pid;
  const int r = posix_spawn(&pid, binary.c_str(), &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself rather than setting errno.
  if (r != 0) throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(r));
  pid_ = pid;
}

RunningDomira::~RunningDomira() {
  if (pid_ > 0) wait();
}

// WNOWAIT leaves the child to be reaped by wait(). While it still runs, waitid also returns 0, and
// only the zeroed si_pid tells the two apart.
bool RunningDomira::ended() const {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

Ran RunningDomira::wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Keeps the destructor from waiting a second time.
  pid_ = -1;
  Ran ran{WIFEXITED(status) ? WEXITSTATUS(status) : -1, contentsOf(outPath_), contentsOf(errPath_)};
  std::filesystem::remove(outPath_);
  std::filesystem::remove(errPath_);
  return ran;
}

Ran runDomira(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
              const std::vector<std::string>& environment, const std::filesystem::path& program) {
  return RunningDomira(arguments, workingDirectory, environment, program).wait();
}

std::vector<std::string> entriesOf(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> contentsUnder(const std::filesystem::path& directory) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name = std::filesystem::relative(entry.path(), directory).string();
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    // The permission bits print in decimal: 0600 shows as 384.
    const std::string mode = " mode " + std::to_string(st.st_mode & 07777);
    // Links are tested first because is_directory() follows them and would take a link to a folder
    // for a folder.
    if (entry.is_symlink()) contents[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    else if (entry.is_directory()) contents[name] = "folder" + mode;
    else contents[name] = std::to_string(std::hash<std::string>{}(contentsOf(entry.path()))) + mode;
  }
  return contents;
}

}  // namespace domira::testing
