#pragma once
// The engine as the commands see it: bound to the real engine in the program, to a fake
// one in the tests.
#include <brevane/convert.h>

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace brevane {

// The engine operations that the commands call.
struct EngineCalls {
    std::function<std::expected<ConvertSummary, ConvertError>(std::string_view input, std::string_view out_dir,
                                                              ReportWriter& report)>
        convert_emails;
    std::function<std::expected<ConvertSummary, ConvertError>(std::span<const std::string> inputs,
                                                              std::string_view out_file, ReportWriter& report)>
        combine_emails;
};

// The engine's own `convert_emails` and `combine_emails`.
const EngineCalls& real_engine();

}  // namespace brevane
