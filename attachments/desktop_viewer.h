// The desktop's own viewer for an attachment (xdg-open), when a display is there to show
// it: started and left to run, never waited for, so the program goes on at once.
#pragma once

#include <filesystem>
#include <string>

namespace domira {

// True when a graphical display is present (DISPLAY or WAYLAND_DISPLAY is set).
bool desktopPresent();
// Starts `xdg-open path` detached from the terminal; false with the cause when it could
// not be started.
bool openInDesktopViewer(const std::filesystem::path& path, std::string& error);

}  // namespace domira
