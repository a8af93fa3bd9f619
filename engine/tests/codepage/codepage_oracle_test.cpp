/*
 * Checks decode_code_page against a reference table printed by a Python script, whose records are
 * parsed into a map from page to byte string to code point. For every page, each byte 0x80-0xFF is
 * decoded alone: a byte with a reference entry must give exactly that character and count nothing,
 * and any other must give one U+FFFD and count 1. On double-byte pages, every trail 0x00-0xFF
 * after such an unmapped byte is then tried as a pair. The number of entries checked must equal
 * the reference's size, so a reference entry the loops never reach fails the test.
 */
#include "codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "utf8.h"

namespace brevane {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string utf8(char32_t cp) {
    std::string out;
    append_utf8(out, cp);
    return out;
}

// Every byte 0x80-0xFF and every (lead, trail) of the double-byte pages against Python's
// codecs (with the corrections the table generator applies to them).
TEST(DecodeCodePage, EveryByteAndPairMatchesPythonCodecs) {
    const auto reference =
        testing::tool_output({"python3", (testing::source_dir() / "engine/tests/codepage_reference.py").string()});
    ASSERT_TRUE(reference) << "python3 failed";
    std::map<std::uint32_t, std::map<std::string, char32_t>> expected;  // page -> bytes -> code point
    std::istringstream lines(*reference);
    std::uint32_t read_page = 0;
    std::string hex_bytes, hex_cp;
    // Each record is three whitespace-separated fields: the page, the bytes in hex and the code
    // point in hex; "936 c4e3 4f60" would become expected[936]["\xC4\xE3"] = U+4F60.
    while (lines >> read_page >> hex_bytes >> hex_cp) {
        std::string bytes;
        for (std::size_t i = 0; i < hex_bytes.size(); i += 2) {
            bytes.push_back(static_cast<char>(std::stoi(hex_bytes.substr(i, 2), nullptr, 16)));
        }
        expected[read_page][bytes] = static_cast<char32_t>(std::stoul(hex_cp, nullptr, 16));
    }
    ASSERT_EQ(expected.size(), 12u);

    for (const auto& [page, mappings] : expected) {
        SCOPED_TRACE(page);
        // Pages numbered below 1000 are treated as double-byte; the others only get the
        // single-byte sweep.
        const bool is_dbcs = page < 1000;
        std::size_t checked = 0;
        for (int first = 0x80; first <= 0xFF; ++first) {
            const std::string single(1, static_cast<char>(first));
            const auto single_it = mappings.find(single);
            const CodePageText alone = decode_code_page(page, single);
            // A byte with its own mapping is a single-byte character, so its trails are not tried
            // and it is not expected to act as a lead byte.
            if (single_it != mappings.end()) {
                EXPECT_EQ(alone.text, utf8(single_it->second)) << std::hex << first;
                EXPECT_EQ(alone.undefined_count, 0u);
                ++checked;
                continue;
            }
            EXPECT_EQ(alone.text, kFffd) << std::hex << first;
            EXPECT_EQ(alone.undefined_count, 1u);
            if (!is_dbcs) continue;
            for (int trail = 0; trail <= 0xFF; ++trail) {
                const std::string pair = single + static_cast<char>(trail);
                const CodePageText result = decode_code_page(page, pair);
                if (const auto it = mappings.find(pair); it != mappings.end()) {
                    // ASSERT rather than EXPECT stops the whole test at the first wrong pair,
                    // instead of reporting each of up to 256 trails for every lead.
                    ASSERT_EQ(result.text, utf8(it->second)) << std::hex << first << ' ' << trail;
                    ASSERT_EQ(result.undefined_count, 0u);
                    ++checked;
                } else {
                    // An unmapped pair only has to start with U+FFFD and count at least one,
                    // because the decoder may read the trail again as a character of its own.
                    ASSERT_TRUE(result.text.starts_with(kFffd)) << std::hex << first << ' ' << trail;
                    ASSERT_GE(result.undefined_count, 1u);
                }
            }
        }
        // Mapped singles and mapped pairs together must account for every reference entry of the
        // page.
        EXPECT_EQ(checked, mappings.size());
    }
}

}  // namespace
}  // namespace brevane
