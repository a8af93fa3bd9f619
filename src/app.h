#pragma once
// The program's entry: collects the arguments and chooses the mode.

namespace brevane {

// Collects the arguments, chooses the mode and returns the process's exit code: the
// command-line mode's, or 101 when no mode can start. In the desktop mode it returns only
// when the window cannot be made; once the window is closed the process ends at once.
int run_app(int argc, char** argv);

}  // namespace brevane
