// Outlook files through convert_emails (a body, a placed JPEG, a CSV and an attached
// message each), and one combine_emails call over 1,000 messages: time and peak memory.
#include "bench_support.h"
#include "msg_writer.h"

#include <benchmark/benchmark.h>

#include <brevane/convert.h>

namespace {

namespace fs = std::filesystem;
using brevane::bench::bench_folder;
using brevane::bench::DiscardReport;
using brevane::bench::filler;
using brevane::bench::jpeg_bytes;
using brevane::bench::MsgWriter;
using brevane::bench::bytes_of;
using brevane::bench::fixed_properties;

// Both counts are compared with what each call reports, and a mismatch marks the run as failed.
constexpr std::uint32_t kOutlookFiles = 1'000;
constexpr std::uint32_t kCombinedMessages = 1'000;

// One .msg per index. It holds a message with a 32-byte property header and a filler(2000, i)
// body, one recipient, a JPEG attachment and a CSV attachment. A third attachment, whose
// properties carry 5, holds a nested message with a 24-byte header under its own substorage.
std::vector<std::uint8_t> outlook_file(std::uint32_t i) {
    MsgWriter msg;
    msg.message({}, 32, "Report " + std::to_string(i), filler(2000, i));
    msg.add({"__recip_version1.0_#00000000", "__properties_version1.0"}, fixed_properties(8, {{0x0C15, 1}}));
    msg.text({"__recip_version1.0_#00000000"}, "3001001F", "Bob");
    msg.text({"__recip_version1.0_#00000000"}, "39FE001F", "bob@example.org");
    msg.attachment("__attach_version1.0_#00000000", "photo.jpg", "image/jpeg", bytes_of(jpeg_bytes()));
    msg.attachment("__attach_version1.0_#00000001", "data.csv", "text/csv", bytes_of(filler(3000, i + 1)));
    const std::string forwarded = "__attach_version1.0_#00000002";
    msg.add({forwarded, "__properties_version1.0"}, fixed_properties(8, {{0x3705, 5}}));
    msg.text({forwarded}, "3707001F", "forwarded.msg");
    msg.message({forwarded, "__substg1.0_3701000D"}, 24, "Forwarded " + std::to_string(i), filler(1000, i + 2));
    return msg.build();
}

// Three of every four messages (i not divisible by 4) are single-part text/plain. Indices 0, 4, 8
// and so on are multipart/mixed with a CSV attachment under boundary "b". All use LF line ends.
std::string eml_message(std::uint32_t i) {
    std::string head = "From: Sender " + std::to_string(i) + " <s@example.org>\nSubject: Item " + std::to_string(i) +
                       "\nDate: Mon, 2 Mar 2026 10:00:00 +0000\n";
    if (i % 4 != 0) return head + "Content-Type: text/plain\n\n" + filler(2000, i) + "\n";
    return head + "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n" +
           filler(1000, i) + "\n--b\nContent-Type: text/csv; name=data.csv\nContent-Disposition: attachment\n\n" +
           filler(3000, i + 5) + "\n--b--\n";
}

// Writes m0.msg to m999.msg once, on the first call, so the files exist before any timed loop.
// Later calls return the same folder.
const fs::path& outlook_folder() {
    static const fs::path dir = [] {
        const fs::path folder = bench_folder("input-outlook");
        for (std::uint32_t i = 0; i < kOutlookFiles; ++i) {
            const auto bytes = outlook_file(i);
            std::ofstream(folder / ("m" + std::to_string(i) + ".msg"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        return folder;
    }();
    return dir;
}

// Writes the .eml inputs once, on the first call, and keeps their paths in index order for
// combine_emails.
const std::vector<std::string>& combine_inputs() {
    static const std::vector<std::string> inputs = [] {
        const fs::path folder = bench_folder("input-combine");
        std::vector<std::string> paths;
        for (std::uint32_t i = 0; i < kCombinedMessages; ++i) {
            const fs::path path = folder / ("m" + std::to_string(i) + ".eml");
            std::ofstream(path, std::ios::binary) << eml_message(i);
            paths.push_back(path.string());
        }
        return paths;
    }();
    return inputs;
}

// Sums the on-disk sizes of `paths`. The total is reported only as the input_MiB counter.
std::uint64_t input_bytes(const std::vector<std::string>& paths) {
    std::uint64_t total = 0;
    for (const std::string& path : paths) total += fs::file_size(path);
    return total;
}

void BM_ConvertOutlookFiles(benchmark::State& state) {
    const fs::path& input = outlook_folder();
    DiscardReport report;
    for (auto _ : state) {
        // The output folder is fetched with the clock paused, so only convert_emails is timed.
        state.PauseTiming();
        const fs::path out = bench_folder("out-outlook");
        state.ResumeTiming();
        const auto result = brevane::convert_emails(input.string(), out.string(), report);
        // Fails the run unless a result came back with one PDF per input file.
        if (!result || result->pdfs_written != kOutlookFiles) state.SkipWithError("not every Outlook file converted");
    }
    state.counters["files/s"] =
        benchmark::Counter(double(kOutlookFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
    // Peak memory comes from a separate conversion handed to child_peak_megabytes, outside the
    // timed loop. It writes into its own folder so it does not share the timed runs' output.
    state.counters["peak_MiB"] = brevane::bench::child_peak_megabytes([&] {
        DiscardReport child_report;
        return brevane::convert_emails(input.string(), bench_folder("out-outlook-memory").string(), child_report)
            .has_value();
    });
}

void BM_Combine1000Messages(benchmark::State& state) {
    const auto& inputs = combine_inputs();
    DiscardReport report;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = bench_folder("out-combine") / "all.pdf";
        state.ResumeTiming();
        // One call combines all 1,000 inputs into a single all.pdf. The run fails unless exactly
        // that many messages are reported.
        const auto result = brevane::combine_emails(inputs, out.string(), report);
        if (!result || result->messages != kCombinedMessages) state.SkipWithError("the combine failed");
    }
    state.counters["msg/s"] =
        benchmark::Counter(double(kCombinedMessages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["input_MiB"] = double(input_bytes(inputs)) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = brevane::bench::child_peak_megabytes([&] {
        DiscardReport child_report;
        const fs::path out = bench_folder("out-combine-memory") / "all.pdf";
        return brevane::combine_emails(inputs, out.string(), child_report).has_value();
    });
}

}  // namespace

// Each benchmark runs three fixed iterations, since one iteration already converts or combines a
// thousand inputs.
BENCHMARK(BM_ConvertOutlookFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Combine1000Messages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
