// End to end against the write floor: each workload is converted three times, then the
// same number of files with the sizes of the PDFs just written are created (O_EXCL, no
// fsync) three times; the counters give both medians and their ratio. With
// BREVANE_BENCH_KEEP naming a folder, each workload's output folder is copied there
// (under the workload's name), so outputs can be compared across builds with diff -r.
#include "bench_support.h"
#include "msg_writer.h"

#include <benchmark/benchmark.h>

#include <brevane/convert.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace brevane::bench;

// Each run is timed with steady_clock, and the middle of the three sorted times is returned. This
// ignores one slow or one fast outlier.
double median_of_three(auto run) {
    double seconds[3];
    for (double& s : seconds) {
        const auto start = std::chrono::steady_clock::now();
        run();
        s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::sort(seconds, seconds + 3);
    return seconds[1];
}

std::vector<std::uint64_t> file_sizes(const fs::path& folder) {
    std::vector<std::uint64_t> sizes;
    // directory_iterator is not recursive, so only files directly in the output folder are
    // counted.
    for (const auto& entry : fs::directory_iterator(folder)) sizes.push_back(entry.file_size());
    return sizes;
}

// This recreates one output's file count and sizes as plain writes with no conversion work, giving
// the floor the converter is compared against.
void write_floor(const std::vector<std::uint64_t>& sizes, const std::string& data) {
    const fs::path out = bench_folder("floor");
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const fs::path path = out / ("file " + std::to_string(i) + ".pdf");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // A short or failed write aborts the program rather than skipping, because a partial floor
        // would make the ratio meaningless.
        if (fd < 0 || ::write(fd, data.data(), sizes[i]) != static_cast<ssize_t>(sizes[i]) || ::close(fd) != 0)
            std::abort();
    }
}

void keep_output(const std::string& name, const fs::path& out) {
    const char* keep = std::getenv("BREVANE_BENCH_KEEP");
    // The copy is skipped when the variable is unset or empty.
    if (!keep || !*keep) return;
    const fs::path target = fs::path(keep) / name;
    // The target is cleared first, so an earlier build's files do not mix into this build's
    // output.
    fs::remove_all(target);
    fs::create_directories(target.parent_path());
    fs::copy(out, target, fs::copy_options::recursive);
}

void against_floor(benchmark::State& state, const fs::path& input, const std::string& name) {
    for (auto _ : state) {
        DiscardReport report;
        fs::path out;
        // `out` is reassigned on each run. After the median, it names the third run's folder,
        // which is the one kept and sized.
        const double brevane_s = median_of_three([&] {
            out = bench_folder("out");
            if (!brevane::convert_emails(input.string(), out.string(), report))
                state.SkipWithError("conversion failed");
        });
        keep_output(name, out);
        const auto sizes = file_sizes(out);
        // The buffer is as large as the biggest output file, so every floor write can draw its
        // full size from it.
        const std::string data(*std::ranges::max_element(sizes), 'x');
        const double floor_s = median_of_three([&] { write_floor(sizes, data); });
        std::uint64_t output = 0;
        for (const std::uint64_t size : sizes) output += size;
        state.counters["pdfs"] = double(sizes.size());
        state.counters["output_MiB"] = double(output) / (1024.0 * 1024.0);
        state.counters["brevane_ms"] = brevane_s * 1000;
        state.counters["floor_ms"] = floor_s * 1000;
        // This is how many times slower conversion is than bare writing. For example, 1.2 s
        // against 0.4 s gives 3.
        state.counters["ratio"] = brevane_s / floor_s;
    }
    // The Outlook workload's input is a folder, which has no single file size, so 0 is recorded.
    state.counters["input_MiB"] = double(fs::is_directory(input) ? 0 : fs::file_size(input)) / (1024.0 * 1024.0);
    // Peak memory is measured in a forked child, separately from the timed runs.
    state.counters["peak_MiB"] = child_peak_megabytes([&] {
        DiscardReport report;
        return brevane::convert_emails(input.string(), bench_folder("out-memory").string(), report).has_value();
    });
}

fs::path write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

// A stored (uncompressed) RTF stream: the 16-byte header, then the RTF.
std::vector<std::uint8_t> stored_rtf(const std::string& rtf) {
    std::vector<std::uint8_t> out;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> 8 * i));
    };
    // The first field is the RTF's length plus the 12 header bytes that follow this field, and the
    // second is the RTF's own length.
    u32(std::uint32_t(rtf.size() + 12));
    u32(std::uint32_t(rtf.size()));
    u32(0x414C454D);  // "MELA"
    // The fourth field is left as 0.
    u32(0);
    out.insert(out.end(), rtf.begin(), rtf.end());
    return out;
}

// An Outlook message with an RTF body and one 122 KB JPEG attachment.
std::vector<std::uint8_t> rtf_message_with_jpeg(std::uint32_t i) {
    MsgWriter msg;
    // A 32-byte fixed-size properties stream at the top level, followed by text properties named
    // by their tag strings.
    msg.add({"__properties_version1.0"}, fixed_properties(32, {}));
    msg.text({}, "001A001F", "IPM.Note");
    msg.text({}, "0037001F", "Photo " + std::to_string(i));
    msg.text({}, "0C1A001F", "Ann Example");
    msg.text({}, "5D01001F", "ann@example.org");
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    // Each newline in the filler becomes an RTF \par, so the body keeps its line breaks.
    for (const char c : filler(3000, i)) rtf += c == '\n' ? std::string("\\par\n") : std::string(1, c);
    msg.add({"__substg1.0_10090102"}, stored_rtf(rtf + "}"));
    // The attachment is a 122,700-byte filler scan inside the JPEG frame. bytes_of turns the
    // string into the vector the writer takes.
    msg.attachment("__attach_version1.0_#00000000", "photo.jpg", "image/jpeg", bytes_of(jpeg_bytes(122'700)));
    return msg.build();
}

const fs::path& msg_folder() {
    // The 500 files are written once, on first use, and every later run reuses the folder.
    static const fs::path folder = [] {
        const fs::path dir = bench_folder("input-msg");
        for (std::uint32_t i = 0; i < 500; ++i) {
            const auto bytes = rtf_message_with_jpeg(i);
            write_file(dir / ("m" + std::to_string(i) + ".msg"),
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        return dir;
    }();
    return folder;
}

// A deterministic byte stream with the same generator as filler. Each byte is the top 8 bits of
// the state, so each seed always gives the same bytes.
std::string binary_filler(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    std::uint32_t state = seed * 2654435761u + 7;
    for (char& c : out) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return out;
}

std::string repeated(std::string_view unit, std::size_t size) {
    // Whole units are appended until the size is reached, so the result can overshoot by less than
    // one unit.
    std::string out;
    while (out.size() < size) out += unit;
    return out;
}

// HTML with an inline JPEG, a PDF attachment, Chinese, Arabic and Russian text, and a
// JPEG attachment, in turn.
std::string mixed_message(std::uint32_t i, bool) {
    std::string head = "From: Mixed " + std::to_string(i) + " <m@example.org>\nSubject: Mixed " + std::to_string(i) +
                       "\nDate: Tue, 3 Mar 2026 11:00:00 +0000\nMIME-Version: 1.0\n";
    // The shared HTML body is about 20 KB of filler, used by cases 0 and 4.
    const std::string html = "<html><body><p>" + filler(20'000, i) + "</p></body></html>\n";
    // i % 5 picks one of five shapes, so a 1,000-message mailbox holds 200 of each.
    switch (i % 5) {
    case 0:
        return head + "Content-Type: multipart/related; boundary=b\n\n--b\nContent-Type: text/html; charset=utf-8\n\n" +
               html + "--b\nContent-Type: image/jpeg\nContent-ID: <p@x>\nContent-Transfer-Encoding: base64\n\n" +
               base64(jpeg_bytes(150'000)) + "--b--\n";
    case 1:
        return head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n" +
               filler(5'000, i) +
               "\n--b\nContent-Type: application/pdf; name=report.pdf\nContent-Disposition: attachment; "
               "filename=report.pdf\nContent-Transfer-Encoding: base64\n\n" +
               base64("%PDF-1.4\n" + binary_filler(300'000, i)) + "--b--\n";
    case 2:
        return head + "Content-Type: text/plain; charset=utf-8\n\n" +
               repeated("\xE6\x88\x91\xE4\xBB\xAC\xE4\xB8\x8B\xE5\x91\xA8\xE8\xA7\x81\xE9\x9D\xA2\xE3\x80\x82 ",
                        20'000) +
               "\n";
    case 3:
        return head + "Content-Type: text/plain; charset=utf-8\n\n" +
               repeated("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83\xD9\x85 ", 10'000) + "\n" +
               repeated("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 ", 10'000) + "\n";
    default:
        return head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/html; charset=utf-8\n\n" +
               html +
               "--b\nContent-Type: image/jpeg; name=photo.jpg\nContent-Disposition: attachment; filename=photo.jpg\n"
               "Content-Transfer-Encoding: base64\n\n" +
               base64(jpeg_bytes(300'000)) + "--b--\n";
    }
}

std::string many_attachments_message() {
    std::string message = "From: a@example.org\nSubject: Archive\nMIME-Version: 1.0\n"
                          "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nFiles.\n";
    // 287 attachments of 1 MiB (1 << 20) each, about 287 MiB before base64 enlarges them by about
    // a third.
    for (std::uint32_t i = 0; i < 287; ++i)
        message += "--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=part" +
                   std::to_string(i) + ".bin\nContent-Transfer-Encoding: base64\n\n" +
                   base64(binary_filler(1 << 20, i));
    return message + "--b--\n";
}

// The input here is a folder of .msg files rather than one mailbox, which is why against_floor
// allows a directory input.
void BM_OutlookFilesWithJpeg(benchmark::State& state) { against_floor(state, msg_folder(), "msg"); }

void BM_MixedMailbox(benchmark::State& state) {
    static const fs::path input =
        write_file(bench_folder("input-mixed") / "mixed.mbox", mailbox(1'000, mixed_message, false, nullptr));
    against_floor(state, input, "mixed");
}

void BM_ManyLargeAttachments(benchmark::State& state) {
    static const fs::path input = write_file(bench_folder("input-large") / "archive.eml", many_attachments_message());
    against_floor(state, input, "large");
}

void BM_PlainMailbox(benchmark::State& state) {
    static const fs::path input =
        write_file(bench_folder("input-plain") / "plain.mbox", mailbox(10'000, text_message, false, nullptr));
    against_floor(state, input, "plain");
}

}  // namespace

// One iteration is enough because each one already runs three conversions and three floor passes
// and takes the medians.
BENCHMARK(BM_OutlookFilesWithJpeg)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MixedMailbox)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ManyLargeAttachments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlainMailbox)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
