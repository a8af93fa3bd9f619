// The desktop mode left out: with src/main.cpp and brevane_app this makes the command-line
// program linked against the engine alone, the baseline that bench/command_line_loop.py
// holds brevane against.
#include "desktop.h"

namespace brevane {

int run_desktop() { return kFatalExit; }

}  // namespace brevane
