#pragma once
// UTF-8 encoding and decoding. Text inside the engine is UTF-8 in length-counted
// strings (NUL is data); bytes from outside are decoded with replacement.
#include <cstddef>
#include <string>
#include <string_view>

namespace brevane {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// `text` without the UTF-8 byte order mark (EF BB BF) that some editors put before the
// first line.
inline std::string_view without_utf8_byte_order_mark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return text.starts_with(kMark) ? text.substr(kMark.size()) : text;
}

// Appends the UTF-8 form of `cp`; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// Appends `bytes` decoded as UTF-8: well-formed text passes through unchanged and each
// ill-formed sequence becomes one U+FFFD per maximal subpart (Unicode 15, section 3.9).
void append_utf8_lossy(std::string& out, std::string_view bytes);
std::string decode_utf8_lossy(std::string_view bytes);

// Whether `bytes` are well-formed UTF-8 throughout (no surrogates, no overlong forms, no
// truncated sequence); the empty text is.
bool is_valid_utf8(std::string_view bytes);

// Appends UTF-16LE (UTF-16BE) `bytes` as UTF-8: each unpaired surrogate becomes U+FFFD,
// U+0000 stays and a last odd byte is left out. Returns how many units were replaced.
std::size_t append_utf16le(std::string& out, std::string_view bytes);
std::size_t append_utf16be(std::string& out, std::string_view bytes);

enum class UnpairedSurrogate {
    Replace,  // by U+FFFD
    Keep,     // as its own three bytes, which are not UTF-8: a later check refuses the text
              // instead of reading it as other text
};
// Appends UTF-16 `units` as UTF-8, an unpaired surrogate as `unpaired` says. Returns how
// many units were unpaired surrogates.
std::size_t append_utf16(std::string& out, std::u16string_view units, UnpairedSurrogate unpaired);

// The first `n` characters (code points) of `text`, or all of it; what follows them. An
// ill-formed sequence counts as its maximal subparts, as next_code_point reads them.
std::string take_chars(std::string_view text, std::size_t n);
std::string skip_chars(std::string_view text, std::size_t n);

// The longest start of `text` of at most `max_bytes` bytes that ends before a lead byte
// (or at the end), so a cut splits no character; its longest end of at most `max_bytes`
// that starts at a lead byte. Never fail: a run of stray continuation bytes goes with the
// character before it, and may be cut away whole.
std::string_view utf8_prefix_within(std::string_view text, std::size_t max_bytes);
std::string_view utf8_suffix_within(std::string_view text, std::size_t max_bytes);

// next_code_point for a lead byte of 0x80 or above.
char32_t next_non_ascii_code_point(std::string_view text, std::size_t& pos);

// Reads the code point at `pos` and moves `pos` past it. Ill-formed bytes give U+FFFD
// and advance by their maximal subpart (at least one byte). `pos` must be < text.size().
// Inline so that ASCII, nearly all of most text, is read without a call.
inline char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    return next_non_ascii_code_point(text, pos);
}

}  // namespace brevane
