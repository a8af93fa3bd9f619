// The desktop mode's shared module: the shell with its two facilities and our command
// handler, the context built on its own thread, then the window's event loop for the
// rest of the process's life.
#include "desktop.h"

#include <csignal>

#include "shell.h"

extern "C" [[gnu::visibility("default")]] int brevane_run_desktop() {
    using namespace brevane;
    // As in the command-line mode: past an inherited file-size limit a write must fail, so
    // the conversion reports it and leaves no partial PDF, rather than the signal ending
    // the window mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    shell::Builder builder;
    builder.dialog = shell::DialogFacility{};
    builder.opener = shell::OpenerFacility{};
    builder.handler = &dispatch_command;
    AppContext context = create_app_context(embedded_asset_store());
    return report_start_failure("run_desktop", shell::run(std::move(builder), std::move(context)));
}
