#pragma once
// Inputs and measurements shared by the end-to-end benchmarks.
#include <brevane/convert.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brevane::bench {

class DiscardReport final : public ReportWriter {
public:
    bool write_fmt(std::string_view) override { return true; }
};

// Everything a benchmark program writes, removed when the program ends.
struct BenchRoot {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("brevane-bench-" + std::to_string(::getpid()));
    ~BenchRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A fresh empty folder under this process's own scratch folder.
inline std::filesystem::path bench_folder(const std::string& name) {
    static const BenchRoot root;
    const auto dir = root.path / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Deterministic filler text of about `size` bytes in lines of words.
inline std::string filler(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {"meeting", "report", "budget",   "thanks",  "the",      "and",   "schedule",
                                        "please",  "review", "attached", "project", "tomorrow", "update"};
    std::string text;
    std::uint32_t state = seed * 2654435761u + 1;
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 16) % 13];
        text += (state >> 8) % 11 == 0 ? "\n" : " ";
    }
    return text;
}

// A JPEG that declares its frame; the layout places it undecoded, so the scan data
// (`scan_bytes` of filler) does not matter for the cost measured here.
inline std::string jpeg_bytes(std::size_t scan_bytes = 4000) {
    std::string jpeg = "\xFF\xD8\xFF\xC0";
    jpeg += std::string("\x00\x11\x08\x00\x40\x00\x40\x03", 8);
    jpeg += std::string(9, '\x01');
    jpeg += std::string(scan_bytes, '\x55');
    return jpeg + "\xFF\xD9";
}

inline std::string text_message(std::uint32_t i, bool same_name) {
    const std::string n = same_name ? "0" : std::to_string(i);
    return "From: Sender " + n + " <sender" + n + "@example.org>\nTo: team@example.org\nSubject: Status " + n +
           "\nDate: Mon, 2 Mar 2026 10:00:00 +0000\nContent-Type: text/plain; charset=utf-8\n\n" + filler(1800, i) +
           "\n";
}

inline std::string base64(std::string_view data) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        std::uint32_t chunk = std::uint32_t(std::uint8_t(data[i])) << 16;
        if (i + 1 < data.size()) chunk |= std::uint32_t(std::uint8_t(data[i + 1])) << 8;
        if (i + 2 < data.size()) chunk |= std::uint8_t(data[i + 2]);
        out += alphabet[chunk >> 18 & 63];
        out += alphabet[chunk >> 12 & 63];
        out += i + 1 < data.size() ? alphabet[chunk >> 6 & 63] : '=';
        out += i + 2 < data.size() ? alphabet[chunk & 63] : '=';
        if (out.size() % 77 == 76) out += '\n';
    }
    return out + "\n";
}

inline std::string mailbox(std::uint32_t count, std::string (*message)(std::uint32_t, bool), bool same_name,
                           std::vector<std::size_t>* sizes) {
    std::string mbox;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string m = message(i, same_name);
        if (sizes) sizes->push_back(m.size());
        mbox += "From sender@example.org Mon Mar  2 10:00:00 2026\n" + m + "\n";
    }
    return mbox;
}

// Runs `work` once in a child process and returns that process's peak resident size.
template <typename Work>
double child_peak_megabytes(Work work) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace brevane::bench
