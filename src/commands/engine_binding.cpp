// The commands' engine bound to the real one.
#include "engine_binding.h"

namespace brevane {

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
