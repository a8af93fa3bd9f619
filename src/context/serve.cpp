// What the shell's asset scheme answers, and the nonce of each page response.
#include "context.h"

#include <algorithm>

#include "base64.h"

namespace brevane {
namespace {

// Eighteen bytes encode to exactly 24 base64 characters, since every 3 bytes become 4 characters.
constexpr std::size_t kNonceBytes = 18;  // 144 bits, 24 base64 characters without padding
// The type is chosen by suffix alone, so any path not ending in ".html" or ".js" is sent as a
// generic byte stream.
std::string_view content_type_of(std::string_view path) {
    if (path.ends_with(".html")) return "text/html; charset=utf-8";
    if (path.ends_with(".js")) return "text/javascript";
    return "application/octet-stream";
}

std::string_view directive_name(std::string_view directive) {
    // Skips leading blanks and returns the first word, so " script-src 'self'" gives "script-src";
    // a blank or empty directive gives an empty name.
    const auto first = directive.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    directive.remove_prefix(first);
    return directive.substr(0, directive.find(' '));
}

// `policy` with `sources` appended to the directive `name`, when the policy has it.
std::string append_to_directive(std::string_view policy, std::string_view name,
                                const std::vector<std::string_view>& sources) {
    std::string out;
    for (;;) {
        // find returns npos when no ';' remains, and min turns that into the end of the text, so
        // the last directive is taken whole.
        const auto end = std::min(policy.find(';'), policy.size());
        const std::string_view directive = policy.substr(0, end);
        // Each directive is copied unchanged; if the policy has no directive of that name, it
        // comes back as it was and the sources are dropped.
        out.append(directive);
        if (directive_name(directive) == name) {
            // For example, "default-src 'self'; script-src 'self'" with the source 'sha256-x' for
            // script-src becomes "default-src 'self'; script-src 'self' 'sha256-x'".
            for (const std::string_view source : sources) out.append(" ").append(source);
        }
        if (end == policy.size()) return out;
        out += ';';
        policy.remove_prefix(end + 1);
    }
}

std::string page_policy(std::string_view policy, const std::vector<PolicyHash>& hashes,
                        const std::string& nonce_source) {
    std::vector<std::string_view> scripts, styles;
    for (const PolicyHash& hash : hashes) {
        (hash.kind == HashKind::Script ? scripts : styles).push_back(hash.expression);
    }
    // The nonce goes to style-src only; scripts are admitted by their hashes alone.
    styles.push_back(nonce_source);
    return append_to_directive(append_to_directive(policy, "script-src", scripts), "style-src", styles);
}

// The page with every placeholder replaced by `nonce`.
std::vector<std::uint8_t> with_nonce(const std::vector<std::uint8_t>& page, std::string_view nonce) {
    const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
    std::vector<std::uint8_t> out;
    // The page size is only a starting capacity, because each replacement changes the length by
    // the nonce's size minus the placeholder's.
    out.reserve(page.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(kStyleNoncePlaceholder, start);
        const std::size_t end = at == std::string_view::npos ? text.size() : at;
        out.insert(out.end(), page.begin() + static_cast<std::ptrdiff_t>(start),
                   page.begin() + static_cast<std::ptrdiff_t>(end));
        if (at == std::string_view::npos) return out;
        out.insert(out.end(), nonce.begin(), nonce.end());
        start = at + kStyleNoncePlaceholder.size();
    }
}

}  // namespace

AssetResponse serve(const AssetStore& store, std::string_view policy, std::string_view path, std::string_view nonce) {
    // The page's own URL is "/": it names the same page as the empty path.
    const std::string base = path == "/" ? std::string() : std::string(path);
    // Candidates are tried in order and the first one stored wins: "/docs" is served from "/docs",
    // then "/docs.html", then "/docs/index.html"; the empty path ends at "/index.html".
    for (const std::string& candidate : {base, base + ".html", base + "/index.html"}) {
        auto body = get_asset(store, candidate);
        if (!body) continue;
        AssetResponse response;
        response.status = 200;
        // The type comes from the candidate found, so "/docs" served from "/docs.html" is sent as
        // HTML.
        response.content_type = content_type_of(candidate);
        if (candidate.ends_with(".html")) {
            // The hashes of the path actually served: "" and "/" reach the page too.
            const std::string nonce_source = "'nonce-" + std::string(nonce) + "'";
            // Only HTML responses get a policy header and the nonce substitution; the header holds
            // the given policy plus the candidate's hashes and this response's nonce.
            response.headers.emplace_back("Content-Security-Policy",
                                          page_policy(policy, page_script_hashes(store, candidate), nonce_source));
            response.body = with_nonce(*body, nonce);
        } else {
            response.body = std::move(*body);
        }
        return response;
    }
    // When no candidate matched, the answer is a 404 with an empty body and no policy header.
    AssetResponse not_found;
    not_found.status = 404;
    not_found.content_type = "text/plain; charset=utf-8";
    return not_found;
}

std::expected<std::string, std::string> draw_style_nonce() {
    // The buffer is filled whole before it is encoded; on failure the error text of
    // fill_random_bytes is passed on with a prefix.
    std::array<std::uint8_t, kNonceBytes> bytes{};
    if (auto filled = fill_random_bytes(bytes); !filled) {
        return std::unexpected("cannot draw a nonce: " + filled.error());
    }
    return encode_base64(bytes);
}

}  // namespace brevane
