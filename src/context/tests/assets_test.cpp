// The embedded assets against the files of web/ read at run time, hostile streams, and
// `serve`.
#include "context.h"
#include "support.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace brevane {
namespace {

using testing::as_text;
using testing::read_bytes;
using testing::kSlotOrder;
using testing::source_path;
using testing::web_file;

constexpr std::string_view kPolicy = kContentSecurityPolicy;

// Compresses text at the encoder's default quality and window into a buffer sized by
// BrotliEncoderMaxCompressedSize plus slack, then trims it to the bytes written. A failed
// compression only records a non-fatal test failure, and the trimmed buffer is still returned.
std::vector<std::uint8_t> brotli(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
    // In and out: the capacity going in, the compressed length coming out. The resize below relies
    // on this value.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// Slot by slot, the embedded table must name the path at the same position in kSlotOrder and
// decode to the bytes of that file as it is read from web/ now. A table generated from older
// sources therefore fails here. Each stored entry must also be strictly smaller than its source
// file.
TEST(EmbeddedAssets, EveryEntryDecodesToItsFile) {
    const AssetStore store = embedded_asset_store();
    const auto entries = list_assets(store);
    ASSERT_EQ(entries.size(), std::size(kSlotOrder));
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        SCOPED_TRACE(kSlotOrder[slot]);
        EXPECT_EQ(entries[slot].path, kSlotOrder[slot]);
        const auto file = web_file(kSlotOrder[slot]);
        ASSERT_FALSE(file.empty());
        // get_asset gives an optional decoded vector, which is compared with the plain vector read
        // from disk. An empty optional fails the comparison.
        EXPECT_EQ(get_asset(store, kSlotOrder[slot]), file);
        EXPECT_LT(entries[slot].data.size(), file.size());  // stored compressed
    }
    EXPECT_TRUE(as_text(*get_asset(store, "/index.html")).starts_with("<!doctype html>"));
}

// Lookup does no normalising of any kind: no leading slash is added, no case is folded, nothing is
// trimmed, no directory index is served and doubled slashes are not collapsed. Every path in this
// list must miss, including the empty path and the root, which serve maps to the page but
// get_asset does not.
TEST(EmbeddedAssets, LookupsAreExact) {
    const AssetStore store = embedded_asset_store();
    for (const std::string_view path : {"index.html", "/INDEX.HTML", "/index.html ", "/favicon.ico", "", "/",
                                        "/vendor/", "/vendor/core.js/", "//index.html"}) {
        EXPECT_FALSE(get_asset(store, path)) << path;
    }
}

// What a one-shot decode of the whole stream gives on success: the reference for what
// the streaming decoder may give. One buffer for all calls: a fresh large allocation per
// call is slow under AddressSanitizer.
std::optional<std::vector<std::uint8_t>> one_shot_decode(std::span<const std::uint8_t> data) {
    static std::vector<std::uint8_t> buffer(std::size_t{1} << 24);  // past what any stream here produces
    std::size_t size = buffer.size();
    // Any result other than success counts as refusal, including a stream that needs more input.
    // The 16 MiB buffer keeps "needs more output" from arising for the inputs used here.
    if (BrotliDecoderDecompress(data.size(), data.data(), &size, buffer.data()) != BROTLI_DECODER_RESULT_SUCCESS) {
        return std::nullopt;
    }
    // Only the decoded length is copied out, so the shared static buffer can be reused by the next
    // call.
    return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
}

// Wraps one raw stream in a one-entry store under "/x" so arbitrary bytes can be fed to
// get_asset's streaming decoder. The store's other two members are left empty.
std::optional<std::vector<std::uint8_t>> decode_one(std::span<const std::uint8_t> data) {
    const AssetEntry entries[] = {{"/x", data}};
    return get_asset(AssetStore{entries, {}, {}}, "/x");
}

// Builds a little over 4000 bytes of short lines. The number in each line is i*7919 mod 1000, so
// i=1 gives 919 and i=2 gives 838. The text compresses well but is not a single repeated run,
// which gives a stream long enough for many prefixes and byte flips.
std::string sample_text() {
    std::string text;
    for (int i = 0; text.size() < 4000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the sample\n";
    return text;
}

TEST(GetAsset, TruncatedAndForeignStreamsGiveNothing) {
    const std::string text = sample_text();
    const std::vector<std::uint8_t> good = brotli(text);
    // The untouched stream must decode back to the exact text before any damaged form is tried.
    EXPECT_EQ(as_text(*decode_one(good)), text);
    // Every proper prefix: libbrotli reports these as needing more input, not as errors.
    for (std::size_t length = 0; length < good.size(); ++length) {
        // ASSERT stops at the first prefix that decodes, so one leak does not flood the log with a
        // failure for every longer prefix.
        ASSERT_FALSE(decode_one(std::span(good).first(length))) << "prefix of " << length << " bytes";
    }
    // A short input that the encoder did not produce must be refused as well.
    EXPECT_FALSE(decode_one(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Flips one byte at each offset in turn. The streaming decode must agree exactly with the one-shot
// reference: it gives nothing when the reference fails and identical bytes when a damaged stream
// still decodes. It may never give a partial result.
TEST(GetAsset, CorruptStreamsGiveNothingOrTheWholeDecode) {
    const std::string text = sample_text();
    const std::vector<std::uint8_t> good = brotli(text);
    std::size_t refused = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::vector<std::uint8_t> bad = good;
        bad[at] ^= 0x5A;
        const auto decoded = decode_one(bad);
        EXPECT_EQ(decoded, one_shot_decode(bad)) << "byte " << at;
        if (!decoded) ++refused;
    }
    // At least one flip must be refused, so the loop cannot pass just because both decoders accept
    // everything.
    EXPECT_GT(refused, 0u);
}

// ---- serve --------------------------------------------------------------------------

std::string header(const AssetResponse& response, std::string_view name) {
    // Returns the first header with that exact name. The "<absent>" sentinel shows up in failure
    // messages and never equals an expected policy.
    for (const auto& [key, value] : response.headers) {
        if (key == name) return value;
    }
    return "<absent>";
}

// The expected policy is assembled by hand. The page's script hashes go after script-src 'self',
// and the nonce source goes after style-src's existing sources. Every other directive of the base
// policy is kept unchanged.
TEST(Serve, ThePage) {
    const AssetStore store = embedded_asset_store();
    const std::string nonce = "AbCdEfGhIjKlMnOpQrStUvWx";
    const std::string page = as_text(web_file("/index.html"));
    std::string hashes;
    for (const PolicyHash& hash : page_script_hashes(store, "/index.html"))
        hashes += " " + std::string(hash.expression);
    const std::string expected_policy =
        "default-src 'self'; script-src 'self'" + hashes + "; style-src 'self' 'unsafe-inline' 'nonce-" + nonce +
        "'; img-src 'self' data:; font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost; "
        "object-src 'none'; base-uri 'self'; frame-ancestors 'none'";
    std::string expected_body = page;
    // Only the first placeholder is replaced. The checks below then require that none remain, so
    // the page must hold exactly one.
    expected_body.replace(expected_body.find(kStyleNoncePlaceholder), kStyleNoncePlaceholder.size(), nonce);
    // The empty path, the root and the extensionless "/index" must all give the same page as
    // "/index.html".
    for (const std::string_view path : {"/index.html", "", "/", "/index"}) {
        SCOPED_TRACE(path);
        const AssetResponse response = serve(store, kPolicy, path, nonce);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.content_type, "text/html; charset=utf-8");
        // The policy is the only extra header the page carries.
        ASSERT_EQ(response.headers.size(), 1u);
        EXPECT_EQ(header(response, "Content-Security-Policy"), expected_policy);
        EXPECT_EQ(as_text(response.body), expected_body);
        EXPECT_EQ(as_text(response.body).find(kStyleNoncePlaceholder), std::string::npos);
        EXPECT_NE(as_text(response.body).find("<style nonce=\"" + nonce + "\">"), std::string::npos);
    }
}

TEST(Serve, ModulesAndMisses) {
    const AssetStore store = embedded_asset_store();
    // Every module is served with no policy header and a fixed JavaScript content type.
    for (const std::string_view path :
         {"/vendor/core.js", "/vendor/dialog.js", "/vendor/opener.js", "/vendor/external/tslib/tslib.es6.js"}) {
        SCOPED_TRACE(path);
        const AssetResponse response = serve(store, kPolicy, path, "n");
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.content_type, "text/javascript");
        EXPECT_TRUE(response.headers.empty());
        EXPECT_EQ(response.body, web_file(path));  // byte for byte, CRLF kept
    }
    // The misses include a directory named without a trailing slash and a module named without
    // ".js". Each must give 404 with no headers and an empty body.
    for (const std::string_view path : {"index.html", "/favicon.ico", "/vendor", "/INDEX.HTML", "//", "/vendor/core"}) {
        SCOPED_TRACE(path);
        const AssetResponse response = serve(store, kPolicy, path, "n");
        EXPECT_EQ(response.status, 404);
        EXPECT_TRUE(response.headers.empty());
        EXPECT_TRUE(response.body.empty());
    }
}

// Hashes go to the directive of their kind, and only directives the policy has are
// extended: no style-src, no nonce source.
TEST(Serve, OnlyPresentDirectivesAreExtended) {
    const std::string page = "<style nonce=\"" + std::string(kStyleNoncePlaceholder) + "\"></style>";
    const auto data = brotli(page);
    const AssetEntry entries[] = {{"/p.html", data}};
    // One hash of each kind, shared by the store rather than tied to a page.
    const PolicyHash shared[] = {{HashKind::Script, "'sha256-S'"}, {HashKind::Style, "'sha256-T'"}};
    const AssetStore store{entries, shared, {}};
    // This policy has no script-src, so the script hash is dropped. style-src gets the style hash
    // first and then the nonce source.
    EXPECT_EQ(header(serve(store, "default-src 'self'; style-src 'self'", "/p.html", "N"), "Content-Security-Policy"),
              "default-src 'self'; style-src 'self' 'sha256-T' 'nonce-N'");
    // Here the policy lacks style-src, so no nonce source is added anywhere and only the script
    // hash lands. The extensionless "/p" must still reach "/p.html", or header would return the
    // sentinel.
    EXPECT_EQ(header(serve(store, "script-src 'none'", "/p", "N"), "Content-Security-Policy"),
              "script-src 'none' 'sha256-S'");
}

TEST(StyleNonce, FreshFromTheSystem) {
    std::set<std::string> seen;
    // Each draw must succeed and give 24 characters from the base64 alphabet. The set then
    // requires four distinct values.
    for (int i = 0; i < 4; ++i) {
        const auto nonce = draw_style_nonce();
        ASSERT_TRUE(nonce) << nonce.error();
        EXPECT_EQ(nonce->size(), 24u);
        EXPECT_EQ(nonce->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
                  std::string::npos);
        seen.insert(*nonce);
    }
    EXPECT_EQ(seen.size(), 4u);
    const AssetStore store = embedded_asset_store();
    // Pages served with separate draws must differ in both policy and body, because each carries
    // its own nonce.
    const auto first = serve(store, kPolicy, "/", *draw_style_nonce());
    const auto second = serve(store, kPolicy, "/", *draw_style_nonce());
    EXPECT_NE(header(first, "Content-Security-Policy"), header(second, "Content-Security-Policy"));
    EXPECT_NE(first.body, second.body);
}

}  // namespace
}  // namespace brevane
