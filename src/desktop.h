#pragma once
// The desktop mode, in one form per platform. On Linux the window lives in a shared
// module beside the program (src/desktop_module.cpp), which src/desktop.cpp loads only
// when this mode starts, so the command-line mode maps nothing of GTK or WebKit. On
// Windows, whose web view cannot be built here, src/windows/desktop.cpp reports that in a
// task dialog.
#include <cstdio>
#include <string>
#include <string_view>

namespace brevane {

inline constexpr int kFatalExit = 101;

// The module's file name, and its one exported function: `int brevane_run_desktop()`,
// which runs the desktop mode as run_desktop does.
inline constexpr std::string_view kDesktopModuleName = "brevane-desktop.so";
inline constexpr char kDesktopEntry[] = "brevane_run_desktop";

// Runs the desktop mode. Returns only when the mode cannot start or run: exit code 101,
// after the start-failure report.
int run_desktop();

// The fatal-failure text of a start that failed on the main thread, without a line end:
// "thread 'main' failed at <place>: error while running Brevane: <reason>".
inline std::string start_failure_text(std::string_view place, std::string_view reason) {
    std::string text = "thread 'main' failed at ";
    text.append(place).append(": error while running Brevane: ").append(reason);
    return text;
}

// Writes start_failure_text as one line to standard error and returns 101.
inline int report_start_failure(std::string_view place, std::string_view reason) {
    const std::string line = start_failure_text(place, reason) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return kFatalExit;
}

}  // namespace brevane
