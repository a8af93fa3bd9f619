#pragma once
// The conversion driver: the run over input files, message rendering, inline images,
// output naming and the report lines.
#include "msg.h"
#include "pdfout.h"
#include "section.h"

#include <brevane/convert.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brevane {

// ---- Inline images ----------------------------------------------------------

// The image to place on a page when `bytes` are a baseline, extended-sequential or
// progressive JPEG (the whole file) or an 8-bit, non-interlaced greyscale or RGB PNG
// (its IDAT data joined). The bytes decide, whatever the MIME type said. Reads only
// markers and chunk headers; never fails: anything else gives nothing.
std::optional<InlineImage> prepare_inline_image(std::span<const std::uint8_t> bytes);

// ---- Rendering an RFC 5322 message ---------------------------------------------

inline constexpr std::string_view kPlainBodySource = "text/plain";
inline constexpr std::string_view kHtmlBodySource = "text/html (rendered as text; layout not kept)";
inline constexpr std::string_view kNoBodySource = "none";

// Follows the attachment's name in a note when an image cannot be placed.
inline constexpr std::string_view kImageNotPlacedNote =
    ": image could not be placed inline (unsupported PNG type or malformed); embedded as a file only";

struct HeaderPair {
    std::string_view label;
    std::string_view value;
};

// One line per pair, in order; a pair whose value is empty is dropped (blanks stay).
std::vector<HeaderLine> build_header_lines(std::span<const HeaderPair> pairs);

// The characters of UTF-8 text that no font of the PDF can draw: they print as "?".
std::uint64_t count_unsupported_chars(std::string_view text);

// Renders one message: header lines, the body (the first text/plain part not disposed
// "attachment", else the first text/html part as text), and every other leaf part
// embedded into `document` as an attachment, JPEG and PNG images also placed. Never
// fails: problems become notes.
MessageSection render_eml_message(std::string_view bytes, PdfDocument& document);

// ---- Report lines ---------------------------------------------------------------

// A value taken from outside (a file name, a note, a system error text) made safe for
// one report line: CR, LF, every other C0 and C1 control, DEL, U+2028 and U+2029 become
// U+FFFD, as do ill-formed UTF-8 sequences, so no input can split or forge a line.
std::string sanitize_report_value(std::string_view value);

// A system error description made safe for a report line, trailing white space trimmed.
std::string sanitize_error_text(std::string_view text);

// ---- Output file naming ---------------------------------------------------------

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

// Writes `pdf` into `out_dir` under the message's stem, created exclusively: a taken
// name moves on to the next number. Returns the name written and advances
// `pdfs_written`; a failed write removes the partial file and gives `Failed`.
[[nodiscard]] std::expected<std::string, ConvertError> write_message_pdf(
    std::uint64_t& pdfs_written, StemNumbers& numbers, const std::filesystem::path& out_dir,
    std::string_view from, std::string_view subject, std::string_view date,
    std::span<const std::uint8_t> pdf);

// The longest prefix of `text` of at most `max_bytes` that ends at a character boundary.
std::string_view fit_bytes(std::string_view text, std::size_t max_bytes);

// True when Windows opens a device instead of a file for this name: the part before the
// first "." is CON, PRN, AUX, NUL, or COM or LPT followed by 0-9, U+00B9, U+00B2 or U+00B3
// (any case, trailing blanks ignored).
bool is_windows_device_name(std::string_view file_name);

// ---- The conversion run -------------------------------------------------------

// The reason given for an input that cannot be held in memory.
inline constexpr std::string_view kTooLargeText = "file too large to hold in memory";

// True when `path` names a file (links followed) whose extension, ASCII-lower-cased, is
// eml, msg or mbox; a name whose only "." is its first character has no extension.
bool is_email_file(const std::filesystem::path& path);

// The email files directly inside `folder`, sorted by code points; entries the system
// reports with an error are skipped. Error: the system's description.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, std::string> list_email_files(
    const std::filesystem::path& folder);

// The name of an input in the report: its last path component, or the whole path when
// it has none.
std::string input_name(const std::filesystem::path& path);

// The counts of one run, the summary's and the unsupported-character ones.
struct RunCounts {
    ConvertSummary summary;
    std::uint64_t messages_with_unsupported = 0;
    std::uint64_t unsupported_chars = 0;
};

// The state that the steps of one convert_emails call share.
struct ConvertRun {
    ReportWriter& report;
    std::filesystem::path out_dir;
    StemNumbers numbers;
    RunCounts counts;
};

// Writes one report line; a failed write changes nothing and the run goes on.
void write_report_line(ConvertRun& run, const std::string& line);

// Renders one RFC 5322 message into a PDF of its own, writes it and its report line and
// advances the counts. `number` is the message's number in a mailbox, 0 for a single
// message. Error: `Failed` when the PDF cannot be written, which ends the run.
[[nodiscard]] std::expected<void, ConvertError> convert_message(
    ConvertRun& run, std::string_view name, std::uint64_t number, std::string_view bytes);

enum class InputKind { Outlook, Mailbox, Message };

// What a file holds, by its content: a Compound File (more than 7 bytes and its
// signature), a mailbox ("From " at the start and a name ending in ".mbox", ASCII case
// ignored), else one message.
InputKind classify_input(std::span<const std::uint8_t> bytes, std::string_view name);

// The code points in UTF-8 text (an ill-formed sequence counts as one).
std::uint64_t count_chars(std::string_view text);

// What follows "-> " in the line of a message written to a file of its own.
std::string written_destination(std::string_view file_name, std::uint64_t pdf_size);

// Report lines of both runs. `destination` is what follows "-> ": the file written and
// its size, or the section number in a combined PDF; `number` 0 for a single message.
std::string unreadable_line(const std::filesystem::path& path, std::string_view reason);
std::string mailbox_line(std::string_view name, std::uint64_t messages);
std::string message_line(std::string_view name, std::uint64_t number, std::string_view destination,
                         const MessageSection& section);

// Adds the unsupported characters of one message (or of one Outlook file, all its
// sections together) to the run's counts.
void add_unsupported_chars(RunCounts& counts, std::uint64_t chars);

// " | notes: a; b", or empty without notes; every note made safe for the line.
std::string notes_suffix(std::span<const std::string> notes);

// The SUMMARY line, with the elapsed time in seconds.
std::string summary_line(const RunCounts& counts, double elapsed_seconds);

// ---- Outlook messages -----------------------------------------------------------

// One text per recipient of `recipient_type`, in list order: the name when there is no
// address, the address alone when the name is empty or the same, else "name <address>".
std::vector<std::string> format_recipients(std::span<const MsgRecipient> recipients, std::uint8_t recipient_type);
// format_recipients joined with "; ".
std::string join_recipients(std::span<const MsgRecipient> recipients, std::uint8_t recipient_type);

// Appends the section of `message` and then, depth first, one for every attached
// message at any depth, each headed by an "Attached message" line with its level
// (`level` + 1 for the first nesting). Attachments, the standalone .msg of an attached
// message included, are embedded into `document` as they are rendered; the document
// takes their data over from `message`. Never fails.
void render_msg_message(MsgDocument& message, PdfDocument& document, std::vector<MessageSection>& sections,
                        std::uint64_t level);

// One Outlook file laid out into a document, with what its report line needs.
struct OutlookFile {
    std::string message_class;
    std::uint64_t recipients = 0;          // of all types
    std::vector<MessageSection> sections;  // the top-level message first
};

// Reads the file as an Outlook message, renders it and lays every section out into
// `document`. Error: open_msg's reason for a file it cannot read as a message.
[[nodiscard]] std::expected<OutlookFile, std::string> render_outlook_file(std::span<const std::uint8_t> bytes,
                                                                         PdfDocument& document);

// The unsupported characters of all the file's sections.
std::uint64_t unsupported_chars(const OutlookFile& file);

// The line of a Compound File that open_msg refused, and that of a converted Outlook
// file (counts summed over its sections, the notes of all sections in order).
std::string refused_outlook_line(std::string_view name, std::string_view reason);
std::string outlook_line(std::string_view name, const OutlookFile& file, std::string_view destination);

// The Outlook step of convert_emails: one PDF and one line for the file, or the refusal
// line; advances the counts. Error: `Failed` when the PDF cannot be written.
[[nodiscard]] std::expected<void, ConvertError> convert_outlook_file(ConvertRun& run, std::string_view name,
                                                                    std::span<const std::uint8_t> bytes);

}  // namespace brevane
