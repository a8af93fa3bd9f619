/*
 * Checks the engine's compressed-RTF decompression and its RTF-to-HTML conversion against a Node
 * script that reads the same stream with two npm modules. The CFB reader pulls the compressed RTF
 * stream out of a corpus .msg, and the stream is written to a temporary file for the script. The
 * script prints two hex-encoded lines, expected RTF then expected HTML. These are decoded and
 * compared with `decompress_rtf` and `rtf_to_html`.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "cfb.h"
#include "msg.h"
#include "rtf.h"
#include "test_support.h"
#include "utf8.h"

namespace brevane {
namespace {

// Decodes each pair of hex digits into one byte; an odd trailing digit is ignored because the loop
// needs two characters left.
std::string from_hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Only space, tab, CR and LF are removed, so any other white space the readers write still counts
// in the comparison.
std::string without_white_space(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    return text;
}

// The corpus message's compressed RTF against two npm modules: @kenjiuno/decompressrtf
// must give the same bytes, and rtf-stream-parser the same HTML once white space is
// set aside (it writes a line break for \par inside tag groups, which we do not).
TEST(RtfReaders, CorpusAgreesWithNpmReaders) {
    const auto corpus = testing::corpus_dir();
    ASSERT_TRUE(testing::tools_installed({"node", "npm"}));
    const std::filesystem::path modules = std::filesystem::path(BREVANE_BINARY_DIR) / "npm-oracles";
    const auto installer = testing::source_dir() / "engine/tests/data/install_npm_oracles.sh";
    ASSERT_TRUE(testing::tool_output({installer.string(), modules.string()}))
        << "npm ci of engine/tests/npm/package-lock.json failed";

    const auto file = testing::read_bytes(corpus / "msg" / "sample-rtf-attachment.msg");
    const auto cfb = open_cfb(file);
    ASSERT_TRUE(cfb.has_value());
    const auto stream = read_cfb_stream(*cfb, std::vector<std::string>{"__substg1.0_10090102"});
    ASSERT_TRUE(stream.has_value());
    // The process id keeps concurrent test runs from writing the same temporary file.
    const auto stream_path = std::filesystem::temp_directory_path() / ("brevane-rtf-" + std::to_string(getpid()));
    std::ofstream(stream_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream->data()), static_cast<std::streamsize>(stream->size()));
    const auto oracle = testing::tool_output(
        {"node", (testing::source_dir() / "engine/tests/data/rtf_oracle.js").string(), stream_path.string()},
        {.environment = {"NODE_PATH=" + (modules / "node_modules").string()}});
    // Removed before the oracle result is checked, so a failed run leaves no file behind.
    std::filesystem::remove(stream_path);
    ASSERT_TRUE(oracle.has_value());
    // The oracle's output is the RTF hex, one newline, then the HTML hex.
    const auto newline = oracle->find('\n');
    const std::string expected_rtf = from_hex(oracle->substr(0, newline));
    const std::string expected_html = from_hex(oracle->substr(newline + 1));

    std::vector<std::string> notes;
    const auto rtf = decompress_rtf(*stream, notes);
    ASSERT_TRUE(rtf.has_value());
    EXPECT_EQ(*rtf, expected_rtf);
    const std::string html = rtf_to_html(decode_utf8_lossy(*rtf));
    // Guards against both sides agreeing on an empty or trivially short result.
    EXPECT_GT(html.size(), 1000u);
    EXPECT_EQ(without_white_space(html), without_white_space(expected_html));
}

}  // namespace
}  // namespace brevane
