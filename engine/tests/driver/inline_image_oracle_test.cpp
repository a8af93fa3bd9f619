/*
 * Checks prepare_inline_image against independent readers of the image corpus. For each JPEG, the
 * width, height and component count are taken from the output of `file -b`. For the PNGs, a Python
 * script gives a verdict per file and, for accepted files, the dimensions, colour count and data
 * size. The test needs the file tool and python3 to be installed.
 */
#include "inline_image.h"
#include "document.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace brevane {
namespace {

// Corpus JPEGs against file(1), PNGs against a chunk reader in Python.
TEST(PrepareInlineImage, CorpusAgainstIndependentReaders) {
    const auto corpus = testing::corpus_dir();
    ASSERT_TRUE(testing::tools_installed({"file"}));
    // Group 2 is the width, group 3 the height and group 4 the component count.
    const std::regex size_and_components(
        R"((baseline|progressive), precision 8, ([0-9]+)x([0-9]+), components ([0-9]+))");
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "images" / "jpeg")) {
        SCOPED_TRACE(entry.path().string());
        const auto described = testing::tool_output({"file", "-b", entry.path().string()});
        ASSERT_TRUE(described);
        std::smatch match;
        ASSERT_TRUE(std::regex_search(*described, match, size_and_components));
        const auto bytes = testing::read_bytes(entry.path());  // the image borrows them
        const auto image = prepare_inline_image(bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, std::stoul(match[2]));
        EXPECT_EQ(image->height, std::stoul(match[3]));
        EXPECT_EQ(std::get<Jpeg>(image->encoding).components, std::stoul(match[4]));
    }
    // The output is whitespace-separated: a path and a verdict, then, unless the file was refused,
    // width, height, colors and data size.
    const auto expected =
        testing::tool_output({"/usr/bin/python3", (testing::source_dir() / "engine/tests/png_reference.py").string(),
                              (corpus / "images").string()});
    ASSERT_TRUE(expected);
    std::istringstream lines(*expected);
    std::string path, verdict;
    int checked = 0;
    while (lines >> path >> verdict) {
        SCOPED_TRACE(path);
        const auto image = prepare_inline_image(testing::read_bytes(path));
        // A refused file has no numbers after its verdict, so the next token read is already the
        // next path.
        if (verdict == "refused") {
            EXPECT_FALSE(image);
            continue;
        }
        std::uint32_t width = 0, height = 0, colors = 0;
        std::size_t data_size = 0;
        lines >> width >> height >> colors >> data_size;
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
        EXPECT_EQ(std::get<Png>(image->encoding).colors, colors);
        EXPECT_EQ(stream_bytes(image->data).size(), data_size);
        ++checked;
    }
    // More than two accepted PNGs must have been compared, so empty or cut-short script output
    // cannot pass.
    EXPECT_GT(checked, 2);
}

}  // namespace
}  // namespace brevane
