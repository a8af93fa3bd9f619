// The report text against Python's UTF-8 decoding and White_Space stripping.
#include "tasks.h"
#include "run_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace brevane {
namespace {

// Python's decoder applies the same replacement rule: an independent oracle over many
// random byte strings drawn from the bytes that matter.
TEST(ReportText, AgreesWithPython) {
    // Random joins of these pieces put a cut-off piece next to any other, giving byte runs that no
    // single piece holds alone, around and between white space.
    const std::string pool[] = {"a",        " ",        "\n",           "\x80",         "\xBF",     "\xC2",
                                "\xC3\xA9", "\xE0",     "\xE0\xA0",     "\xED",         "\xED\x9F", "\xED\xA0",
                                "\xEF\xBB", "\xF0",     "\xF0\x90",     "\xF4",         "\xF4\x8F", "\xF5",
                                "\xFF",     "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\xA8", "\xC2\x85", "\xE2\x80\x8B"};
    // A fixed seed gives the same 3,000 samples on every run.
    std::mt19937 random(20261213);
    std::vector<std::string> samples;
    for (int i = 0; i < 3000; ++i) {
        std::string sample;
        // Each sample has 0 to 8 pieces, so empty samples occur too.
        const auto length = random() % 9;
        for (unsigned k = 0; k < length; ++k) sample += pool[random() % std::size(pool)];
        samples.push_back(sample);
    }
    const auto folder = std::filesystem::temp_directory_path() / ("report_text_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "in.bin", std::ios::binary);
        // Each sample is written as its decimal length, a newline, then its raw bytes, because
        // samples may themselves hold newlines; the script reads the same framing and answers in
        // it.
        for (const std::string& sample : samples) out << sample.size() << '\n' << sample;
    }
    const std::string script =
        "import sys\n"
        "ws = '\\t\\n\\x0b\\x0c\\r \\x85\\xa0\\u1680' + ''.join(map(chr, range(0x2000, 0x200b))) + "
        "'\\u2028\\u2029\\u202f\\u205f\\u3000'\n"
        "data = open(sys.argv[1], 'rb').read(); out = open(sys.argv[2], 'wb'); i = 0\n"
        "while i < len(data):\n"
        "    j = data.index(b'\\n', i); n = int(data[i:j]); s = data[j + 1:j + 1 + n]; i = j + 1 + n\n"
        "    t = s.decode('utf-8', 'replace').strip(ws).encode('utf-8')\n"
        "    out.write(str(len(t)).encode() + b'\\n' + t)\n";
    { std::ofstream(folder / "oracle.py") << script; }
    ASSERT_TRUE(testing::tool_output(
        {"python3", (folder / "oracle.py").string(), (folder / "in.bin").string(), (folder / "out.bin").string()}));
    std::ifstream in(folder / "out.bin", std::ios::binary);
    for (const std::string& sample : samples) {
        std::size_t size = 0;
        in >> size;
        // Skips the newline between the length and the bytes.
        in.get();
        std::string expected(size, '\0');
        in.read(expected.data(), static_cast<std::streamsize>(size));
        // PrintToString shows the failing sample's bytes in the message.
        ASSERT_EQ(report_text(sample), expected) << ::testing::PrintToString(sample);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace brevane
