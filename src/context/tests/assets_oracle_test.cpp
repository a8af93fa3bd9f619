// The hash sources of the embedded assets against an independent recomputation with
// Python's html.parser and openssl.
#include "context.h"
#include "run_tool.h"
#include "support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace brevane {
namespace {

using testing::as_text;
using testing::kSlotOrder;
using testing::source_path;
using testing::web_file;

// The hash sources of hash_sources.py: html.parser and openssl, not our generator.
std::map<std::string, std::string> independent_hash_sources() {
    // The script gets the web directory and then each slot path; its output is read back as lines
    // of a key, a space and a hash source.
    std::vector<std::string> command = {"python3", source_path("src/context/tests/hash_sources.py"),
                                        source_path("web")};
    for (const std::string_view path : kSlotOrder) command.emplace_back(path);
    const auto result = testing::run_tool(command);
    // This uses EXPECT rather than ASSERT because gtest's fatal assertions work only in functions
    // that return void.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::map<std::string, std::string> sources;
    std::size_t start = 0;
    while (start < result.out.size()) {
        const auto end = result.out.find('\n', start);
        // On the last line end is npos, so substr takes the rest of the output; lines without a
        // space are skipped.
        const std::string line = result.out.substr(start, end - start);
        const auto blank = line.find(' ');
        if (blank != std::string::npos) sources[line.substr(0, blank)] = line.substr(blank + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return sources;
}

TEST(EmbeddedAssets, HashSourcesMatchAnIndependentComputation) {
    const AssetStore store = embedded_asset_store();
    const auto independent = independent_hash_sources();
    // Five sources: the four vendor scripts and the page itself, as listed in expected_order.
    ASSERT_EQ(independent.size(), 5u);
    const std::vector<PolicyHash> page = page_script_hashes(store, "/index.html");
    const std::string_view expected_order[] = {"/vendor/core.js", "/vendor/dialog.js",
                                               "/vendor/external/tslib/tslib.es6.js", "/vendor/opener.js",
                                               "/index.html"};
    ASSERT_EQ(page.size(), 5u);
    for (std::size_t i = 0; i < page.size(); ++i) {
        SCOPED_TRACE(expected_order[i]);
        EXPECT_EQ(page[i].kind, HashKind::Script);
        EXPECT_EQ(page[i].expression, independent.at(std::string(expected_order[i])));
        // 53 characters: 8 for the "'sha256-" prefix, 44 for the base64 of a 32-byte digest and 1
        // for the closing quote.
        EXPECT_EQ(page[i].expression.size(), 53u);
        EXPECT_TRUE(page[i].expression.starts_with("'sha256-") && page[i].expression.ends_with("='"));
    }
    const std::vector<PolicyHash> module = page_script_hashes(store, "/vendor/core.js");
    ASSERT_EQ(module.size(), 4u);
    // The last of the module's four hashes equals the page's fourth, the opener script's.
    EXPECT_EQ(module.back().expression, page[3].expression);
    // The empty path gets only four hashes, without the page's own, which is why serve asks for
    // the hashes of the candidate it actually found.
    EXPECT_EQ(page_script_hashes(store, "").size(), 4u);
}

// The support module is stored with CRLF; its hash is over the LF form, so it must
// differ from the digest of the stored bytes.
TEST(EmbeddedAssets, SupportModuleHashIsOverItsLfText) {
    const std::string path = "/vendor/external/tslib/tslib.es6.js";
    const std::string stored = as_text(web_file(path));
    // Without CRLF in the checkout, the stored and LF digests would coincide and the inequality
    // below would prove nothing.
    ASSERT_NE(stored.find("\r\n"), std::string::npos) << "checked out without its CRLF line ends";
    const auto digest = testing::tool_output({"openssl", "dgst", "-sha256", "-binary", source_path("web") + path});
    ASSERT_TRUE(digest);
    const auto raw = testing::tool_output({"openssl", "base64"}, {.input = *digest});
    ASSERT_TRUE(raw);
    // Only the first line of openssl's base64 output is kept; the 44 characters of a SHA-256
    // digest fit on it.
    const std::string raw_source = "'sha256-" + raw->substr(0, raw->find('\n')) + "'";
    const auto shared = embedded_asset_store().shared_hashes;
    // Index 2 is the support module, third in the order the page test checks.
    ASSERT_EQ(shared.size(), 4u);
    EXPECT_NE(shared[2].expression, raw_source);
    EXPECT_EQ(shared[2].expression, independent_hash_sources().at(path));
}

}  // namespace
}  // namespace brevane
