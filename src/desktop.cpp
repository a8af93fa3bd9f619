#include "desktop.h"

#include "shell/shell.h"

#include <cstdio>
#include <string>

namespace brevane {

// The shell with its two facilities and our command handler, the context built on its
// own thread, then the window's event loop for the rest of the process's life.
int run_desktop() {
    shell::Builder builder;
    builder.dialog = shell::DialogFacility{};
    builder.opener = shell::OpenerFacility{};
    builder.handler = &dispatch_command;
    AppContext context = create_app_context(embedded_asset_store());
    const std::string failure =
        "error while running Brevane: " + shell::run(std::move(builder), std::move(context)) + "\n";
    std::fwrite(failure.data(), 1, failure.size(), stderr);
    return 101;
}

}  // namespace brevane
