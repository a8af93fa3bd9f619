// The commands bound to the real engine and the process's run time.
#include "engine_binding.h"

#include "tasks.h"

namespace brevane {

bool dispatch_command(CommandCall&& call) {
    return dispatch_command_on(std::move(call), process_runtime(), real_engine());
}

const EngineCalls& real_engine() {
    static const EngineCalls engine{
        [](std::string_view input, std::string_view out_dir, ReportWriter& report) {
            return convert_emails(input, out_dir, report);
        },
        [](std::span<const std::string> inputs, std::string_view out_file, ReportWriter& report) {
            return combine_emails(inputs, out_file, report);
        },
    };
    return engine;
}

}  // namespace brevane
