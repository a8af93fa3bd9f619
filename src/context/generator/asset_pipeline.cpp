/*
 * Checks a stored HTML page at build time and extracts the text of its one inline module script
 * for hashing. inline_module_script first normalises newlines as an HTML parser does, then walks
 * from '<' to '<'. It skips comments whole, parses start tags with read_start_tag into a
 * lower-cased name and an attribute map, and jumps over the raw content of script and style
 * elements with find_end_tag, so markup inside them is never read as tags. Style elements must
 * carry the nonce placeholder as their nonce attribute, and the placeholder may stand nowhere
 * else. Malformed input ends in an error text, never a partial result.
 */
#include "asset_pipeline.h"

#include <map>
#include <vector>

#include "../assets.h"
#include "ascii.h"

namespace brevane {
namespace {

// CR is not listed because the page is scanned only after normalize_newlines has turned every CR
// into LF.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f'; }

bool is_name_char(char c) { return is_ascii_alnum(c) || c == '-' || c == '_' || c == ':'; }

// Attribute names are lower-cased and values keep their case. A repeated attribute keeps its first
// value, because emplace does not overwrite.
struct StartTag {
    std::string name;  // lower case
    std::map<std::string, std::string> attributes;
    std::size_t end = 0;  // just past the '>'
};

// The start tag at `at` (which holds '<' and a letter); nothing when it never ends.
std::optional<StartTag> read_start_tag(std::string_view page, std::size_t at) {
    StartTag tag;
    std::size_t pos = at + 1;
    while (pos < page.size() && is_name_char(page[pos])) tag.name += ascii_lower(page[pos++]);
    while (pos < page.size()) {
        while (pos < page.size() && (is_space(page[pos]) || page[pos] == '/')) ++pos;
        if (pos >= page.size()) break;
        if (page[pos] == '>') {
            tag.end = pos + 1;
            return tag;
        }
        std::string name;
        while (pos < page.size() && !is_space(page[pos]) && page[pos] != '=' && page[pos] != '>' && page[pos] != '/') {
            name += ascii_lower(page[pos++]);
        }
        std::string value;
        // The look-ahead skips blanks before '='. "a = b" binds b to a, while "a b" leaves a with
        // an empty value; pos stays at the blank, so b is read as the next name.
        std::size_t look = pos;
        while (look < page.size() && is_space(page[look])) ++look;
        if (look < page.size() && page[look] == '=') {
            pos = look + 1;
            while (pos < page.size() && is_space(page[pos])) ++pos;
            if (pos < page.size() && (page[pos] == '"' || page[pos] == '\'')) {
                const char quote = page[pos];
                const std::size_t close = page.find(quote, pos + 1);
                // A '>' inside quotes does not end the tag, as in title="a>b". A quote that never
                // closes makes the whole tag unterminated.
                if (close == std::string_view::npos) return std::nullopt;
                value = std::string(page.substr(pos + 1, close - pos - 1));
                pos = close + 1;
            } else {
                while (pos < page.size() && !is_space(page[pos]) && page[pos] != '>') value += page[pos++];
            }
        }
        // A nameless attribute, such as one from a stray '=' in "<a =x>", is read past but
        // dropped.
        if (!name.empty()) tag.attributes.emplace(std::move(name), std::move(value));
    }
    return std::nullopt;
}

// Where the raw text of a script or style element ends: the first "</name" (any case)
// followed by a blank, '/' or '>'.
std::size_t find_end_tag(std::string_view page, std::string_view name, std::size_t from) {
    // Each "</" is compared with "</name" ignoring case. The next character must be a blank, '/'
    // or '>', so "</scripts>" is passed over while "</SCRIPT >" matches. A match flush with the
    // page's end is never taken, since next must lie inside the page.
    const std::string wanted = "</" + std::string(name);
    for (std::size_t at = page.find("</", from); at != std::string_view::npos; at = page.find("</", at + 2)) {
        if (!equals_ignoring_ascii_case(page.substr(at, wanted.size()), wanted)) continue;
        const std::size_t next = at + wanted.size();
        if (next < page.size() && (is_space(page[next]) || page[next] == '/' || page[next] == '>')) return at;
    }
    return std::string_view::npos;
}

// Empty or blank-only text gives "". Both " Module " and "MODULE" give "module".
std::string trimmed_lower(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\f");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\n\f");
    return ascii_lower(text.substr(first, last - first + 1));
}

std::size_t count_occurrences(std::string_view text, std::string_view word) {
    std::size_t count = 0;
    // The search resumes after each match, so matches never overlap.
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) ++count;
    return count;
}

}  // namespace

std::string crlf_to_lf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the CR of a CR LF pair is dropped. "a\r\r\nb" becomes "a\r\nb": the first CR is
        // followed by another CR, not LF, so it stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::string normalize_newlines(std::string_view text) {
    // CR LF pairs must collapse before lone CRs become LF; in the other order each "\r\n" would
    // give two line breaks. For "a\r\r\nb" the result is "a\n\nb", which is two line breaks, as
    // the parser sees them.
    std::string out = crlf_to_lf(text);
    for (char& c : out) {
        if (c == '\r') c = '\n';
    }
    return out;
}

std::expected<std::string, std::string> inline_module_script(std::string_view stored_page) {
    // The browser hashes the script over normalised text. The page is therefore scanned in that
    // form, and the returned script is a piece of it.
    const std::string page = normalize_newlines(stored_page);
    std::vector<std::string> inline_scripts;
    std::vector<bool> module_flags;
    std::size_t styles = 0;
    std::size_t pos = 0;
    while ((pos = page.find('<', pos)) != std::string::npos) {
        const std::string_view rest = std::string_view(page).substr(pos);
        // A comment is skipped to its "-->", so a script or style element written inside a comment
        // is neither counted nor checked.
        if (rest.starts_with("<!--")) {
            const std::size_t close = page.find("-->", pos + 4);
            if (close == std::string::npos) return std::unexpected("the page has an unterminated comment");
            pos = close + 3;
            continue;
        }
        // A '<' not followed by a letter, as in "</div>", "<!DOCTYPE" or "a < b", is passed over
        // one character at a time. End tags outside script and style therefore need no handling.
        const bool starts_element = rest.size() > 1 && is_ascii_letter(rest[1]);
        if (!starts_element) {
            ++pos;
            continue;
        }
        const auto tag = read_start_tag(page, pos);
        if (!tag) return std::unexpected("the page has an unterminated tag");
        pos = tag->end;
        if (tag->name != "script" && tag->name != "style") continue;
        const std::size_t close = find_end_tag(page, tag->name, pos);
        if (close == std::string::npos) return std::unexpected("the page has an unclosed <" + tag->name + "> element");
        const std::string_view content = std::string_view(page).substr(pos, close - pos);
        // pos now rests on the end tag's '<'. The next round passes over it as not starting an
        // element.
        pos = close;
        if (tag->name == "style") {
            const auto nonce = tag->attributes.find("nonce");
            if (nonce == tag->attributes.end() || nonce->second != kStyleNoncePlaceholder) {
                return std::unexpected("a style element of the page lacks nonce=\"" +
                                       std::string(kStyleNoncePlaceholder) + "\"");
            }
            ++styles;
        } else if (!tag->attributes.contains("src")) {
            const auto type = tag->attributes.find("type");
            // The type is compared trimmed and lower-cased, so type=" Module " counts as a module.
            // A script without a type attribute counts as classic.
            module_flags.push_back(type != tag->attributes.end() && trimmed_lower(type->second) == "module");
            inline_scripts.emplace_back(content);
        }
    }
    // With no inline script, module_flags is empty, but the size test decides before front() is
    // read.
    if (inline_scripts.size() != 1 || !module_flags.front()) {
        return std::unexpected("the page must hold exactly one inline script, a module; it holds " +
                               std::to_string(inline_scripts.size()) + " inline script(s)" +
                               (inline_scripts.size() == 1 ? " that is not a module" : ""));
    }
    if (inline_scripts.front().find(kStyleNoncePlaceholder) != std::string::npos) {
        return std::unexpected("the nonce placeholder stands inside the inline script");
    }
    if (styles == 0) return std::unexpected("the page has no style element carrying the nonce placeholder");
    // Each style contributes exactly one placeholder, in its nonce attribute. With two styles, any
    // third occurrence anywhere makes the counts differ: in the body, in another attribute, in a
    // style's content or in a skipped comment.
    if (count_occurrences(page, kStyleNoncePlaceholder) != styles) {
        return std::unexpected("the nonce placeholder stands outside the style elements' nonce attributes");
    }
    return std::move(inline_scripts.front());
}

}  // namespace brevane
