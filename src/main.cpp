// The brevane program.
#include "app.h"

int main(int argc, char** argv) { return brevane::run_app(argc, argv); }
