// Output file names made from a message's sender, subject and date, and the write that
// names a whole file and numbers a taken name.
#include "file_naming.h"

#include "ascii.h"
#include "platform.h"
#include "unicode.h"
#include "utf8.h"
#include "white_space.h"

namespace brevane {
namespace {

// Only the first four words of the date go into the stem; any later words are left out.
constexpr std::size_t kDateWords = 4;
// Room for " ({n}).pdf" with the largest number a 64-bit count can reach.
constexpr std::size_t kNumberSuffixBytes = std::string_view(" ().pdf").size() + 20;
// 255 minus the 27 bytes of " ().pdf" plus 20 digits leaves 228 bytes, so even a stem cut to this
// length takes any number and still fits in one file name.
constexpr std::size_t kMaxStemBytes = kMaxFileNameBytes - kNumberSuffixBytes;

// Uses the display name before "<", with white space and then double quotes trimmed; when that is
// empty, the whole field is used with its angle brackets trimmed.
std::string_view sender_part(std::string_view from) {
    const std::string_view name = trim_char(trim_white_space(from.substr(0, from.find('<'))), '"');
    return name.empty() ? trim_angle_brackets(from) : name;
}

// The cp < 0x80 test comes before the cast to char, so a larger code point cannot be truncated
// into an ASCII letter.
bool is_kept_ascii(char32_t cp) {
    return (cp < 0x80 && is_ascii_alnum(static_cast<char>(cp))) || cp == ' ' || cp == '-' || cp == '_' || cp == '.' ||
           cp == '@';
}

// Number 1 gives the bare stem: "A" with 1 is "A.pdf", with 3 is "A (3).pdf".
std::string numbered_name(std::string_view stem, std::uint64_t number) {
    std::string name(stem);
    if (number > 1) name += " (" + to_decimal(number) + ")";
    return name + ".pdf";
}

// The name a file that could not be written out of sight would have taken: `path` or the
// first later one that nothing holds now (a dangling link holds its name too), else the
// folder.
std::filesystem::path first_free_name(const std::filesystem::path& folder, std::filesystem::path path,
                                      const std::function<std::filesystem::path()>& next_name) {
    // symlink_status does not follow links, so a dangling link counts as taken. not_found is
    // checked before the error, so a missing path is not read as a failure.
    for (std::uint64_t tries = 1;; ++tries) {
        std::error_code error;
        const auto status = std::filesystem::symlink_status(path, error);
        if (status.type() == std::filesystem::file_type::not_found) return path;
        if (error || tries == kMaxNameTries) return folder;
        path = next_name();
    }
}

}  // namespace

// "nul.txt" gives base "nul" and is a device; "COM1 " loses its blank and is one too. "console"
// fails because its part after "com" is "sole", and "COM" alone is shorter than four bytes.
bool is_windows_device_name(std::string_view stem) {
    std::string_view base = stem.substr(0, stem.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (const std::string_view device : {"con", "prn", "aux", "nul"}) {
        if (equals_ignoring_ascii_case(base, device)) return true;
    }
    if (base.size() < 4) return false;
    // Windows reserves COM and LPT with a digit, the superscripts one to three included.
    const std::string_view number = base.substr(3);
    const bool numbered = (number.size() == 1 && is_ascii_digit(number[0])) || number == "\u00B9" ||
                          number == "\u00B2" || number == "\u00B3";
    return numbered && (equals_ignoring_ascii_case(base.substr(0, 3), "com") ||
                        equals_ignoring_ascii_case(base.substr(0, 3), "lpt"));
}

// The first loop skips white space and keeps moving `start` with `pos`; the second consumes code
// points up to the next white space. The word is empty only when `pos` has reached the end.
std::string_view next_word(std::string_view text, std::size_t& pos) {
    std::size_t start = pos;
    while (pos < text.size()) {
        std::size_t after = pos;
        if (!is_white_space(next_code_point(text, after))) break;
        pos = after;
        start = pos;
    }
    while (pos < text.size()) {
        std::size_t after = pos;
        if (is_white_space(next_code_point(text, after))) break;
        pos = after;
    }
    return text.substr(start, pos - start);
}

// An empty word means the text is used up, so fewer than `count` words can come back; a count of 0
// gives none.
std::vector<std::string_view> take_first_words(std::string_view text, std::size_t count) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (words.size() < count) {
        const std::string_view word = next_word(text, pos);
        if (word.empty()) break;
        words.push_back(word);
    }
    return words;
}

// Each code point yields either its own bytes or one "_": "é" is kept whole, "€" becomes a single
// "_". U+FFFD is refused, so both ill-formed bytes and a literal U+FFFD become "_".
std::string sanitize_file_name(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(text, pos);
        const bool kept =
            cp < 0x80 ? is_kept_ascii(cp) : cp != kReplacementChar && (is_alphabetic(cp) || is_numeric(cp));
        if (kept) {
            out.append(text.substr(start, pos - start));
        } else {
            out += '_';
        }
    }
    return out;
}

// Empty sender, subject and date give " - (no subject) - ", sanitised to " - _no subject_ - " and
// trimmed to "- _no subject_ -". The separators are what keep the stem from being empty.
std::string message_file_stem(std::string_view from, std::string_view subject, std::string_view date) {
    std::string candidate(sender_part(from));
    candidate += " - ";
    candidate += subject.empty() ? std::string_view("(no subject)") : subject;
    candidate += " - ";
    const auto words = take_first_words(date, kDateWords);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) candidate += ' ';
        candidate += words[i];
    }
    const std::string sanitized = sanitize_file_name(candidate);
    std::string stem = take_chars(trim_white_space(sanitized), kMaxStemChars);
    if (is_windows_device_name(stem)) stem.insert(0, "_");
    // 120 characters of up to four bytes each can reach 480 bytes, so the stem is also cut to 228
    // bytes at a character boundary. The "_" is added before this cut, so it still fits.
    stem.resize(utf8_prefix_within(stem, kMaxStemBytes).size());
    return stem;
}

std::expected<std::filesystem::path, ConvertError> write_pdf_under_free_name(
    const std::filesystem::path& folder, std::span<const std::span<const std::uint8_t>> pdf, std::string_view what,
    const std::function<std::filesystem::path()>& next_name) {
    std::filesystem::path path = next_name();
    // `path` is captured by reference, so the error names the path being tried when the failure
    // happens.
    const auto cannot_write = [&](std::string_view reason) {
        return std::unexpected(
            ConvertError{ConvertErrorKind::Failed,
                         path_to_utf8(path) + ": cannot write the " + std::string(what) + ": " + std::string(reason)});
    };
    auto file = write_staged_file(folder, pdf);
    if (!file) {
        // No name was tried: naming a file that is there would suggest it was harmed.
        path = first_free_name(folder, std::move(path), next_name);
        return cannot_write(file.error());
    }
    // The first name counts as try 1; a taken name, reported by publish as anything but Written,
    // moves on to next_name.
    for (std::uint64_t tries = 1;; ++tries) {
        const auto outcome = file->publish(path);
        if (!outcome) return cannot_write(outcome.error());
        if (*outcome == CreateOutcome::Written) return path;
        if (tries == kMaxNameTries) return cannot_write("no free file name");
        path = next_name();
    }
}

std::expected<std::string, ConvertError> write_message_pdf(std::uint64_t& pdfs_written, StemNumbers& numbers,
                                                           const std::filesystem::path& out_dir, std::string_view from,
                                                           std::string_view subject, std::string_view date,
                                                           std::span<const std::span<const std::uint8_t>> pdf) {
    const std::string stem = message_file_stem(from, subject, date);
    // `last_number` refers into the map, so numbers tried for this stem persist for later
    // messages. The lambda sets `name` on each call, so after success it holds the name written.
    std::uint64_t& last_number = numbers[stem];  // 0: this run has not used the stem yet
    std::string name;
    const auto written = write_pdf_under_free_name(out_dir, pdf, "PDF", [&] {
        name = numbered_name(stem, ++last_number);
        return out_dir / path_from_utf8(name);
    });
    if (!written) return std::unexpected(written.error());
    // The count rises only after the file has been published.
    ++pdfs_written;
    return name;
}

}  // namespace brevane
