#pragma once
// The program's entry: collects the arguments and chooses the mode.

namespace brevane {

// Never returns normally to a caller that goes on: the result is the process's exit code.
int run_app(int argc, char** argv);

}  // namespace brevane
