#pragma once
// Output file names: the stem of a message and the write that names a whole file.
#include <brevane/convert.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brevane {

inline constexpr std::size_t kMaxStemChars = 120;
inline constexpr std::size_t kMaxFileNameBytes = 255;
inline constexpr std::uint64_t kMaxNameTries = 1'000'000;

// The first `count` words of `text`; words are the pieces between runs of White_Space.
std::vector<std::string_view> take_first_words(std::string_view text, std::size_t count);

// The next word of `text` at or after `pos`, with `pos` moved past it; empty at the end.
std::string_view next_word(std::string_view text, std::size_t& pos);

// Keeps ASCII letters, digits, space, "-", "_", ".", "@" and every non-ASCII character
// that is Alphabetic or of category Nd, Nl or No; every other character becomes "_".
// Same number of characters out as in; ill-formed UTF-8 counts as U+FFFD.
std::string sanitize_file_name(std::string_view text);

// The file stem for a message: "{sender} - {subject} - {date}" sanitised, trimmed, cut
// to 120 characters and then to the bytes that leave room for " ({n}).pdf" within 255,
// with "_" before a Windows device name. Never empty.
std::string message_file_stem(std::string_view from, std::string_view subject, std::string_view date);

// The last number used for each stem in this run, so numbering does not probe from 2
// again for every message of the same name.
using StemNumbers = std::unordered_map<std::string, std::uint64_t>;

// Writes the pieces of `pdf` whole into `folder`, out of sight, then gives the file the
// first of the paths that `next_name` returns (at most kMaxNameTries of them, each in
// `folder`) that nothing holds; nothing is ever replaced. Returns the path named. Error
// (`Failed`): "{path}: cannot write the {what}: {reason}" for the path being tried, or,
// when the file could not be written out of sight, for the first path that nothing holds
// at that moment (the folder when none is free); a failed write leaves nothing behind.
[[nodiscard]] std::expected<std::filesystem::path, ConvertError> write_pdf_under_free_name(
    const std::filesystem::path& folder, std::span<const std::span<const std::uint8_t>> pdf, std::string_view what,
    const std::function<std::filesystem::path()>& next_name);

// Writes the pieces of `pdf` into `out_dir` under the message's stem: a taken name moves
// on to the next number. Returns the name written and advances `pdfs_written`; a failed
// write leaves nothing behind and gives `Failed`.
[[nodiscard]] std::expected<std::string, ConvertError> write_message_pdf(
    std::uint64_t& pdfs_written, StemNumbers& numbers, const std::filesystem::path& out_dir, std::string_view from,
    std::string_view subject, std::string_view date, std::span<const std::span<const std::uint8_t>> pdf);

// True when Windows opens a device instead of a file for this name: the part before the
// first "." is CON, PRN, AUX, NUL, or COM or LPT followed by 0-9, U+00B9, U+00B2 or U+00B3
// (any case, trailing blanks ignored).
bool is_windows_device_name(std::string_view file_name);

}  // namespace brevane
