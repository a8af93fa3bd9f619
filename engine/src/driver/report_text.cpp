// Values from outside made safe for one report line.
#include "report_text.h"

#include <algorithm>
#include <charconv>

#include "ascii.h"
#include "notes.h"
#include "platform.h"
#include "utf8.h"
#include "white_space.h"

namespace brevane {
namespace {

// Marks where a value was cut.
constexpr std::string_view kCutMark = "\u2026";

// True for every C0 control (tab, CR and LF included), DEL, the C1 range 0x80-0x9F, and
// U+2028/U+2029, each of which could end or split a report line.
bool breaks_report_line(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029; }

std::string to_fixed(double value, int decimals) {
    // The largest double has 309 integer digits, so even with a sign, a point and the three
    // decimals used here the fixed form fits; on any to_chars error the text is "0".
    char buffer[512];  // room for any double in fixed notation
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

}  // namespace

std::uint64_t count_chars(std::string_view text) {
    std::uint64_t count = 0;
    // The count rises once per call of next_code_point, which moves `pos` past one code point or
    // one ill-formed sequence.
    for (std::size_t pos = 0; pos < text.size(); ++count) next_code_point(text, pos);
    return count;
}

std::string written_destination(std::string_view file_name, std::uint64_t pdf_size) {
    return std::string(file_name) + " (" + to_decimal(pdf_size) + " bytes)";
}

std::string unreadable_line(const std::filesystem::path& path, std::string_view reason) {
    return bounded_report_value(path_to_utf8(path), kMaxReportPathBytes) +
           ": cannot read: " + sanitize_error_text(reason) + "\n";
}

std::string too_large_to_convert_line(const std::filesystem::path& path) {
    return bounded_report_value(path_to_utf8(path), kMaxReportPathBytes) +
           ": read, but too large to convert in memory\n";
}

std::string mailbox_line(std::string_view name, std::uint64_t messages) {
    return std::string(name) + ": mbox with " + to_decimal(messages) + " message(s)\n";
}

std::string message_line(std::string_view name, std::uint64_t number, std::string_view destination,
                         const MessageSection& section) {
    std::string line(name);
    // A `number` of 0 marks a message on its own, so no "#n" is written.
    if (number > 0) line += " #" + to_decimal(number);
    line += ": -> " + std::string(destination) + " | body from " + section.body_source + " (" +
            to_decimal(count_chars(section.body)) + " chars) | parts " + to_decimal(section.part_count) +
            " | images inline " + to_decimal(section.images.size()) + " | attachments embedded " +
            to_decimal(section.attachments.size()) + " | unsupported chars " + to_decimal(section.unsupported_chars) +
            notes_suffix(section.notes) + "\n";
    return line;
}

std::string refused_outlook_line(std::string_view name, std::string_view reason) {
    return std::string(name) + ": CFB container but not readable as .msg: " + sanitize_report_value(reason) + "\n";
}

std::string outlook_line(std::string_view name, const OutlookFile& file, std::string_view destination) {
    std::uint64_t attachments = 0;
    std::uint64_t images = 0;
    std::vector<std::string> notes;
    // Counts are summed over every section, and notes are gathered in section order so repeats
    // across attached messages can be merged with their counts.
    for (const MessageSection& section : file.sections) {
        attachments += section.attachments.size();
        images += section.images.size();
        notes.insert(notes.end(), section.notes.begin(), section.notes.end());
    }
    // Each attached message may raise the same note again.
    count_repeated_notes(notes);
    // front() needs at least one section; render_outlook_file always has the top-level one first,
    // so the nested count below, size() - 1, cannot wrap.
    const MessageSection& first = file.sections.front();
    return std::string(name) + ": .msg [" + bounded_report_value(file.message_class) + "] -> " +
           std::string(destination) + " | body from " + first.body_source + " (" + to_decimal(count_chars(first.body)) +
           " chars) | recipients " + to_decimal(file.recipients) + " | attachments embedded " +
           to_decimal(attachments) + " | images inline " + to_decimal(images) + " | nested messages " +
           to_decimal(file.sections.size() - 1) + " | unsupported chars " + to_decimal(unsupported_chars(file)) +
           notes_suffix(notes) + "\n";
}

void add_unsupported_chars(RunCounts& counts, std::uint64_t chars) {
    counts.unsupported_chars += chars;
    // messages_with_unsupported counts calls with a nonzero count, so an Outlook file whose
    // sections are summed beforehand counts as one message.
    if (chars > 0) ++counts.messages_with_unsupported;
}

std::string notes_suffix(std::span<const std::string> notes) {
    if (notes.empty()) return {};
    std::string suffix = " | notes: ";
    // Example: with 12 notes, 8 are listed and "; 4 more note(s) not listed" follows.
    const std::size_t listed = std::min(notes.size(), kMaxNotesListed);
    for (std::size_t i = 0; i < listed; ++i) {
        if (i > 0) suffix += "; ";
        suffix += bounded_report_value(notes[i]);
    }
    if (notes.size() > listed) suffix += "; " + to_decimal(notes.size() - listed) + std::string(kMoreNotesText);
    return suffix;
}

std::string summary_line(const RunCounts& counts, double elapsed_seconds) {
    const ConvertSummary& s = counts.summary;
    // A zero elapsed time gives a rate of 0 rather than a division by zero.
    const double rate = elapsed_seconds > 0 ? static_cast<double>(s.messages) / elapsed_seconds : 0.0;
    return "SUMMARY: " + to_decimal(s.input_files) + " input file(s), " + to_decimal(s.files_read) + " read, " +
           to_decimal(s.files_failed) + " failed, " + to_decimal(s.messages) + " message(s) -> " +
           to_decimal(s.pdf_bytes) + " PDF byte(s) in " + to_fixed(elapsed_seconds, 3) + " s (" + to_fixed(rate, 1) +
           " msg/s); messages with unsupported characters: " + to_decimal(counts.messages_with_unsupported) + " (" +
           to_decimal(counts.unsupported_chars) + " chars in total, each printed as '?')\n";
}

// The write's result is dropped on purpose: a failed report line does not stop the run.
void write_report_line(ReportWriter& report, const std::string& line) { (void)report.write_fmt(line); }

std::string sanitize_report_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t pos = 0;
    while (pos < value.size()) {
        // `start` is kept so an allowed code point is copied as its own bytes, not re-encoded.
        const std::size_t start = pos;
        const char32_t cp = next_code_point(value, pos);
        // An ill-formed sequence also reads as U+FFFD: write the character, not the bytes.
        if (breaks_report_line(cp) || cp == kReplacementChar) {
            append_utf8(out, kReplacementChar);
        } else {
            out.append(value.substr(start, pos - start));
        }
    }
    return out;
}

std::string bounded_report_value(std::string_view value, std::size_t max_bytes) {
    std::string safe = sanitize_report_value(value);
    if (safe.size() <= max_bytes) return safe;
    // U+2026 takes 3 bytes in UTF-8, so `room` is what the head and tail share; this assumes
    // `max_bytes` is at least 3. Example with 256: room 253, the head takes at most 126 bytes and
    // the tail at most 253 minus the head's actual size, so the result stays within 256.
    const std::size_t room = max_bytes - kCutMark.size();
    const std::string_view head = utf8_prefix_within(safe, room / 2);
    return std::string(head) + std::string(kCutMark) + std::string(utf8_suffix_within(safe, room - head.size()));
}

std::string sanitize_error_text(std::string_view text) {
    const std::string_view kept = trim_white_space(text);
    // Only the end is trimmed: the text keeps whatever it starts with.
    const std::size_t end = kept.empty() ? 0 : static_cast<std::size_t>(kept.data() + kept.size() - text.data());
    return sanitize_report_value(text.substr(0, end));
}

}  // namespace brevane
