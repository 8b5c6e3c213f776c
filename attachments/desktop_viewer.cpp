#include "attachments/desktop_viewer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace domira {

bool desktopPresent() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

bool openInDesktopViewer(const std::filesystem::path& path, std::string& error) {
  // A child that starts the viewer and ends at once: the viewer is then no child of the
  // program, which never waits for it and leaves no process behind.
  const pid_t child = ::fork();
  if (child < 0) return error = std::strerror(errno), false;
  if (child == 0) {
    ::setsid();
    const int none = ::open("/dev/null", O_RDWR);
    if (none >= 0) {
      ::dup2(none, 0), ::dup2(none, 1), ::dup2(none, 2);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    pid_t viewer = 0;
    const char* argv[] = {"xdg-open", path.c_str(), nullptr};
    const int r = posix_spawnp(&viewer, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ);
    ::_exit(r == 0 ? 0 : 127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return error = "xdg-open could not be started", false;
  return true;
}

}  // namespace domira
