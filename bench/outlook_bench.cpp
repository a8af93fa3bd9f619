// Outlook files through convert_emails (a body, a placed JPEG, a CSV and an attached
// message each), and one combine_emails call over 1,000 messages: time and peak memory.
#include "bench_support.h"
#include "cfb.h"

#include <benchmark/benchmark.h>

#include <brevane/convert.h>

namespace {

namespace fs = std::filesystem;
using brevane::bench::bench_folder;
using brevane::bench::DiscardReport;
using brevane::bench::filler;
using brevane::bench::jpeg_bytes;

constexpr std::uint32_t kOutlookFiles = 1'000;
constexpr std::uint32_t kCombinedMessages = 1'000;

std::vector<std::uint8_t> utf16(std::string_view ascii) {
    std::vector<std::uint8_t> out;
    for (const char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A "__properties_version1.0" stream: the header, then 16-byte entries of type 0x0003.
std::vector<std::uint8_t> fixed_properties(std::size_t header_bytes,
                                           std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> entries) {
    std::vector<std::uint8_t> out(header_bytes, 0);
    for (const auto& [id, value] : entries) {
        const std::uint8_t entry[16] = {0x03, 0x00, std::uint8_t(id), std::uint8_t(id >> 8), 6, 0, 0, 0,
                                        std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                        std::uint8_t(value >> 24), 0, 0, 0, 0};
        out.insert(out.end(), entry, entry + 16);
    }
    return out;
}

class MsgWriter {
public:
    void add(std::vector<std::string> path, const std::vector<std::uint8_t>& data) {
        builder_ = brevane::add_cfb_stream(std::move(builder_), path, data);
    }
    void text(std::vector<std::string> storage, std::string_view tag, std::string_view value) {
        storage.push_back("__substg1.0_" + std::string(tag));
        add(std::move(storage), utf16(value));
    }
    void message(const std::vector<std::string>& storage, std::size_t header_bytes, std::string_view subject,
                 const std::string& body) {
        auto props = storage;
        props.push_back("__properties_version1.0");
        add(std::move(props), fixed_properties(header_bytes, {}));
        text(storage, "001A001F", "IPM.Note");
        text(storage, "0037001F", subject);
        text(storage, "0C1A001F", "Ann Example");
        text(storage, "5D01001F", "ann@example.org");
        text(storage, "1000001F", body);
    }
    void attachment(const std::string& storage, std::string_view name, std::string_view mime_type,
                    const std::vector<std::uint8_t>& data) {
        add({storage, "__properties_version1.0"}, fixed_properties(8, {{0x3705, 1}}));
        text({storage}, "3707001F", name);
        text({storage}, "370E001F", mime_type);
        add({storage, "__substg1.0_37010102"}, data);
    }
    std::vector<std::uint8_t> build() {
        auto bytes = brevane::build_cfb(std::move(builder_));
        return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
    }

private:
    brevane::CfbBuilder builder_;
};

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

std::string eml_message(std::uint32_t i) {
    std::string head = "From: Sender " + std::to_string(i) + " <s@example.org>\nSubject: Item " + std::to_string(i) +
                       "\nDate: Mon, 2 Mar 2026 10:00:00 +0000\n";
    if (i % 4 != 0) return head + "Content-Type: text/plain\n\n" + filler(2000, i) + "\n";
    return head + "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n" +
           filler(1000, i) + "\n--b\nContent-Type: text/csv; name=data.csv\nContent-Disposition: attachment\n\n" +
           filler(3000, i + 5) + "\n--b--\n";
}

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

std::uint64_t input_bytes(const std::vector<std::string>& paths) {
    std::uint64_t total = 0;
    for (const std::string& path : paths) total += fs::file_size(path);
    return total;
}

void BM_ConvertOutlookFiles(benchmark::State& state) {
    const fs::path& input = outlook_folder();
    DiscardReport report;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = bench_folder("out-outlook");
        state.ResumeTiming();
        const auto result = brevane::convert_emails(input.string(), out.string(), report);
        if (!result || result->pdfs_written != kOutlookFiles) state.SkipWithError("not every Outlook file converted");
    }
    state.counters["files/s"] =
        benchmark::Counter(double(kOutlookFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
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

BENCHMARK(BM_ConvertOutlookFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Combine1000Messages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
