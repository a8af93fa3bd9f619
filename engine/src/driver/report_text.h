#pragma once
// The texts of the report lines.
#include "render_outlook.h"
#include "section.h"

#include <brevane/convert.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace brevane {

// What keeps every report line under 4 KB whatever the input holds: a line lists at most
// kMaxNotesListed notes and then how many more there were, and a value from an input (a
// note, a message class) is cut to kMaxReportValueBytes, and the full path of a file that
// cannot be read, or of the combined PDF, to kMaxReportPathBytes. The rest of a line is
// at most about 1.6 KB: the input's name (255 bytes, each up to 3 once made safe), the
// PDF's name (255 bytes), fixed texts and numbers.
inline constexpr std::size_t kMaxNotesListed = 8;
inline constexpr std::size_t kMaxReportValueBytes = 256;
// A path may be 4,096 bytes and grows threefold once made safe; no real one comes near.
inline constexpr std::size_t kMaxReportPathBytes = 1024;
// Follows the number of notes not listed: "; 12 more note(s) not listed".
inline constexpr std::string_view kMoreNotesText = " more note(s) not listed";

// A value taken from outside (a file name, a note, a system error text) made safe for
// one report line: CR, LF, every other C0 and C1 control, DEL, U+2028 and U+2029 become
// U+FFFD, as do ill-formed UTF-8 sequences, so no input can split or forge a line.
std::string sanitize_report_value(std::string_view value);

// Writes one report line; a failed write changes nothing and the run goes on.
void write_report_line(ReportWriter& report, const std::string& line);

// sanitize_report_value's text, and when that is longer than `max_bytes` its start and its
// end (where a note keeps its count, a path its file name) around U+2026, within that many
// bytes.
std::string bounded_report_value(std::string_view value, std::size_t max_bytes = kMaxReportValueBytes);

// A system error description made safe for a report line, trailing white space trimmed.
std::string sanitize_error_text(std::string_view text);

// The counts of one run, the summary's and the unsupported-character ones.
struct RunCounts {
    ConvertSummary summary;
    std::uint64_t messages_with_unsupported = 0;
    std::uint64_t unsupported_chars = 0;
};

// The code points in UTF-8 text (an ill-formed sequence counts as one).
std::uint64_t count_chars(std::string_view text);

// What follows "-> " in the line of a message written to a file of its own.
std::string written_destination(std::string_view file_name, std::uint64_t pdf_size);

// Report lines of both runs. `destination` is what follows "-> ": the file written and
// its size, or the section number in a combined PDF; `number` 0 for a single message.
std::string unreadable_line(const std::filesystem::path& path, std::string_view reason);
// The line of an input read whole that memory ran out converting.
std::string too_large_to_convert_line(const std::filesystem::path& path);
std::string mailbox_line(std::string_view name, std::uint64_t messages);
std::string message_line(std::string_view name, std::uint64_t number, std::string_view destination,
                         const MessageSection& section);

// The line of a Compound File that open_msg refused, and that of a converted Outlook
// file (counts summed over its sections, the notes of all sections in order, each said
// once with its count).
std::string refused_outlook_line(std::string_view name, std::string_view reason);
std::string outlook_line(std::string_view name, const OutlookFile& file, std::string_view destination);

// Adds the unsupported characters of one message (or of one Outlook file, all its
// sections together) to the run's counts.
void add_unsupported_chars(RunCounts& counts, std::uint64_t chars);

// " | notes: a; b", or empty without notes: the first kMaxNotesListed notes, each made safe
// and bounded (bounded_report_value), then the number of the others with kMoreNotesText.
std::string notes_suffix(std::span<const std::string> notes);

// The SUMMARY line, with the elapsed time in seconds.
std::string summary_line(const RunCounts& counts, double elapsed_seconds);

}  // namespace brevane
