#pragma once
// The desktop mode, in one form per platform: src/desktop.cpp here; on Windows, whose
// web view cannot be built here, src/windows/desktop.cpp reports that in a task dialog.

namespace brevane {

// Runs the desktop mode. Returns only when the mode cannot start or run: exit code 101,
// after "error while running Brevane: " and the reason.
int run_desktop();

}  // namespace brevane
