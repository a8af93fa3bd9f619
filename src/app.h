#pragma once
// The program's entry: collects the arguments and chooses the mode.

namespace brevane {

// Collects the arguments, chooses the mode and returns the process's exit code: the
// command-line mode's, or 101 when no mode can start.
int run_app(int argc, char** argv);

}  // namespace brevane
