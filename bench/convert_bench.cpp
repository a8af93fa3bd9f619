// End-to-end conversion through convert_emails: a 10,000-message mailbox against a
// baseline that only writes 10,000 files of the same sizes, the peak memory of that
// conversion, a mixed set, and 5,000 messages that all want the same file name.
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <brevane/convert.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brevane::bench::bench_folder;
using brevane::bench::DiscardReport;
using brevane::bench::filler;
using brevane::bench::jpeg_bytes;
using brevane::bench::base64;
using brevane::bench::mailbox;
using brevane::bench::text_message;

// Cycles through an HTML body, a JPEG shown inline, a CSV attachment and Chinese text.
std::string mixed_message(std::uint32_t i) {
    std::string head = "From: Mixed " + std::to_string(i) + " <m@example.org>\nSubject: Mixed " + std::to_string(i) +
                       "\nDate: Tue, 3 Mar 2026 11:00:00 +0000\nMIME-Version: 1.0\n";
    // i % 4 picks the shape, so a mailbox cycles through the four kinds in order.
    switch (i % 4) {
    case 0:
        return head + "Content-Type: text/html; charset=utf-8\n\n<html><body><p>" + filler(1500, i) +
               "</p><ul><li>one</li><li>two</li></ul></body></html>\n";
    case 1:
        return head + "Content-Type: multipart/related; boundary=b\n\n--b\nContent-Type: text/plain\n\n" +
               filler(600, i) +
               "\n--b\nContent-Type: image/jpeg\nContent-ID: <p@x>\nContent-Transfer-Encoding: base64\n\n" +
               base64(jpeg_bytes()) + "--b--\n";
    case 2:
        return head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n" +
               filler(800, i) +
               "\n--b\nContent-Type: text/csv; name=data.csv\nContent-Disposition: attachment; filename=data.csv\n\n" +
               filler(3000, i + 7) + "\n--b--\n";
    default: {
        std::string cjk;
        // UTF-8 text is appended until the body reaches 1,500 bytes, whole pieces at a time.
        while (cjk.size() < 1500)
            cjk += "\xE6\x88\x91\xE4\xBB\xAC\xE4\xB8\x8B\xE5\x91\xA8\xE8\xA7\x81\xE9\x9D\xA2\xE3\x80\x82 ";
        return head + "Content-Type: text/plain; charset=utf-8\n\n" + cjk + "\n";
    }
    }
}

// This adapter matches the callback signature that mailbox expects and ignores the same-name flag.
std::string mixed(std::uint32_t i, bool) { return mixed_message(i); }

fs::path write_input(const std::string& name, const std::string& bytes) {
    // Each input gets its own folder. bench_folder empties that folder first, so a rerun starts
    // clean.
    const fs::path path = bench_folder("input-" + name) / (name + ".mbox");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void run_conversion(benchmark::State& state, const fs::path& input, std::uint64_t messages) {
    DiscardReport report;
    for (auto _ : state) {
        // The output folder is recreated outside the timed region. Every conversion writes into an
        // empty folder, and the cleanup is not counted.
        state.PauseTiming();
        const fs::path out = bench_folder("out");
        state.ResumeTiming();
        const auto result = brevane::convert_emails(input.string(), out.string(), report);
        // A conversion counts only if it reports exactly the expected number of messages.
        if (!result || result->messages != messages)
            state.SkipWithError("the conversion did not convert every message");
    }
    // kIsRate divides these totals by the elapsed time, which gives messages and megabytes per
    // second across all iterations.
    state.counters["msg/s"] =
        benchmark::Counter(double(messages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(fs::file_size(input)) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// Converts once in a child process and returns that process's peak resident size.
double child_peak_megabytes(const fs::path& input) {
    // The memory measurement gets its own output folder, so it does not touch the timed runs'
    // folder.
    const fs::path out = bench_folder("out-memory");
    // The conversion runs in a forked child, and the returned peak is that child's, taken from
    // wait4.
    return brevane::bench::child_peak_megabytes([&] {
        DiscardReport report;
        return brevane::convert_emails(input.string(), out.string(), report).has_value();
    });
}

// This is filled by ten_thousand_mailbox with each message's byte size. The baseline writes files
// of exactly these sizes.
std::vector<std::size_t> g_message_sizes;

const fs::path& ten_thousand_mailbox() {
    // The static path means the mailbox is written, and g_message_sizes filled, only on the first
    // call. Later calls return the same file.
    static const fs::path path = write_input("plain10k", mailbox(10'000, text_message, false, &g_message_sizes));
    return path;
}

void BM_Convert10kMailbox(benchmark::State& state) {
    const fs::path& input = ten_thousand_mailbox();
    run_conversion(state, input, 10'000);
    const double input_mb = double(fs::file_size(input)) / (1024.0 * 1024.0);
    state.counters["input_MiB"] = input_mb;
    state.counters["peak_MiB"] = child_peak_megabytes(input);
    // This records the reference bound 2 × input + 32 MiB next to the measured peak for
    // comparison.
    state.counters["limit_MiB"] = 2 * input_mb + 32;
}

// The same number of files of the messages' sizes, each created, written and closed.
void BM_Baseline10kFiles(benchmark::State& state) {
    // This is called for its side effect: it fills g_message_sizes even when this benchmark runs
    // first.
    ten_thousand_mailbox();
    // Each write takes g_message_sizes[i] bytes from this buffer, so every message must be at most
    // 4,096 bytes.
    const std::string data(4096, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = bench_folder("out-baseline");
        state.ResumeTiming();
        for (std::size_t i = 0; i < g_message_sizes.size(); ++i) {
            const fs::path path = out / ("file " + std::to_string(i) + ".pdf");
            // O_EXCL fails if the file already exists. The freshly emptied folder keeps every name
            // new.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 || ::write(fd, data.data(), g_message_sizes[i]) < 0 || ::close(fd) != 0) {
                state.SkipWithError("baseline write failed");
            }
        }
    }
    state.counters["files/s"] =
        benchmark::Counter(double(g_message_sizes.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ConvertMixed(benchmark::State& state) {
    static const fs::path input = write_input("mixed", mailbox(2'000, mixed, false, nullptr));
    run_conversion(state, input, 2'000);
}

void BM_Convert5kSameName(benchmark::State& state) {
    static const fs::path input = write_input("same-name", mailbox(5'000, text_message, true, nullptr));
    run_conversion(state, input, 5'000);
}

}  // namespace

// Real time is used because the work is mostly file creation. Three fixed iterations bound the run
// length.
BENCHMARK(BM_Baseline10kFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Convert10kMailbox)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ConvertMixed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Convert5kSameName)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
