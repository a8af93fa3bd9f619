// Crafted files whose cost no single limit spans: attached messages sharing one storage
// tree, attachments sharing one sector chain, a message of delimiter lines, HTML of white
// space deep inside nested alternatives. Each is
// converted end to end; time, peak memory and the report line's length are recorded.
#include "bench_support.h"
#include "hostile_msg.h"

#include <benchmark/benchmark.h>

#include <brevane/convert.h>

namespace {

namespace fs = std::filesystem;
using brevane::bench::bench_folder;

// Keeps the longest line written, to show that notes stay bounded.
class LongestLine final : public brevane::ReportWriter {
public:
    bool write_fmt(std::string_view text) override {
        longest = std::max(longest, text.size());
        return true;
    }
    std::size_t longest = 0;
};

fs::path write_input(const std::string& name, std::string_view bytes) {
    const fs::path path = bench_folder("in-" + name) / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

fs::path write_input(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return write_input(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void convert(benchmark::State& state, const fs::path& input) {
    LongestLine report;
    for (auto _ : state) {
        const fs::path out = bench_folder("out");
        if (!brevane::convert_emails(input.string(), out.string(), report)) state.SkipWithError("nothing converted");
    }
    state.counters["input_MiB"] = double(fs::file_size(input)) / (1024.0 * 1024.0);
    state.counters["longest_line_KiB"] = double(report.longest) / 1024.0;
    state.counters["peak_MiB"] = brevane::bench::child_peak_megabytes([&] {
        LongestLine ignored;
        return brevane::convert_emails(input.string(), bench_folder("out-memory").string(), ignored).has_value();
    });
}

void BM_AttachedMessagesSharingATree(benchmark::State& state) {
    const bool with_streams = state.range(0) != 0;
    const auto image = with_streams ? brevane::testing::attached_messages_sharing_a_tree(128, 200, true)
                                    : brevane::testing::attached_messages_sharing_a_tree(256, 256, false);
    convert(state, write_input(with_streams ? "tree-streams.msg" : "tree.msg", image.bytes));
}

void BM_AttachmentsSharingOneStream(benchmark::State& state) {
    convert(state, write_input("shared-stream.msg", brevane::testing::attachments_sharing_one_stream(4'000).bytes));
}

void BM_DelimiterLines(benchmark::State& state) {
    std::string message = "From: a@b\nSubject: delimiters\nContent-Type: multipart/mixed; boundary=bb\n\n";
    while (message.size() < 20'000'000) message += "--bb\n";
    convert(state, write_input("delimiters.eml", message));
}

// Every enclosing alternative asks whether the HTML is blank, which means reducing it.
void BM_BlankHtmlInNestedAlternatives(benchmark::State& state) {
    constexpr int kLevels = 15;
    std::string message = "From: a@b\nSubject: blank HTML\nMIME-Version: 1.0\n";
    for (int level = 0; level < kLevels; ++level) {
        const std::string boundary = "alt" + std::to_string(level) + "z";  // none the start of another
        message += "Content-Type: multipart/alternative; boundary=" + boundary + "\n\n--" + boundary + "\n";
    }
    message += "Content-Type: text/html; charset=utf-8\n\n<html><body>\n";
    while (message.size() < 50'000'000) message += "<p> </p>\n<div>&nbsp;</div>\n";
    message += "</body></html>\n";
    for (int level = kLevels - 1; level >= 0; --level) message += "--alt" + std::to_string(level) + "z--\n";
    convert(state, write_input("blank-html.eml", message));
}

}  // namespace

BENCHMARK(BM_AttachedMessagesSharingATree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AttachmentsSharingOneStream)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DelimiterLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BlankHtmlInNestedAlternatives)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
