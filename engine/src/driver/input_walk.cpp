// The walk over input files: each file read, classified, a mailbox split, and every
// message rendered into the destination.
#include "input_walk.h"

#include <algorithm>
#include <new>
#include <optional>

#include "ascii.h"
#include "bytes.h"
#include "cfb.h"
#include "mime.h"
#include "platform.h"
#include "render_eml.h"
#include "render_outlook.h"
#include "utf8.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMboxStart = "From ";
// The reason given for an input that cannot be held in memory.
constexpr std::string_view kTooLargeText = "file too large to hold in memory";
// The reason given for a picture, an archive or other binary data named as a message.
constexpr std::string_view kBinaryDataText = "binary data, not an email";
// How far into a file a NUL byte before any header block shows binary data: text has
// none, and a picture or an archive has one within its first bytes.
constexpr std::size_t kBinaryProbeBytes = 1'024;

bool is_compound_file(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kCfbSignature.size() && std::ranges::equal(kCfbSignature, bytes.first(kCfbSignature.size()));
}

// A mailbox: "From " at the start and a name ending in ".mbox", ASCII case ignored.
bool is_mailbox(std::string_view text, std::string_view name) {
    return text.starts_with(kMboxStart) && ascii_lower(name).ends_with(".mbox");
}

// Read as a message, binary data would become a page of replacement signs. Only the
// bytes before the first NUL decide whether a header block starts the data: further into
// a picture, a line that looks like a field turns up by chance.
bool is_binary_data(std::string_view bytes) {
    const std::size_t nul = bytes.substr(0, kBinaryProbeBytes).find('\0');
    return nul != std::string_view::npos && !has_header_block(bytes.substr(0, nul));
}

// True when `path` names a file (links followed) whose extension, ASCII-lower-cased, is
// eml, msg or mbox; a name whose only "." is its first character has no extension.
bool is_email_file(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    const std::string name = path_to_utf8(path.filename());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string extension = ascii_lower(std::string_view(name).substr(dot + 1));
    return extension == "eml" || extension == "msg" || extension == "mbox";
}

// The name of an input in the report: its last path component, or the whole path when
// it has none.
std::string input_name(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return path_to_utf8(path);
    return path_to_utf8(name);
}

// A document written before the walk reads on borrows attachment data from the input's
// bytes; the shared one outlives every input and keeps copies.
AttachmentData attachment_data(const Destination& destination) {
    return destination.shared_document != nullptr ? AttachmentData::Copied : AttachmentData::Borrowed;
}

// The document the next message is laid out into: the shared one, else `own`, made new.
PdfDocument& next_document(const Destination& destination, PdfDocument& own) {
    if (destination.shared_document != nullptr) return *destination.shared_document;
    own = new_pdf_document();
    return own;
}

[[nodiscard]] std::expected<std::string, ConvertError> deliver(InputWalk& walk, PdfDocument& document,
                                                               const MessageSection& first) {
    ++walk.counts.summary.messages;
    return walk.destination.deliver(document, first, walk.counts.summary);
}

// `number` is the message's number in a mailbox, 0 for a single message. `bytes` is
// decoded in place.
[[nodiscard]] std::expected<void, ConvertError> walk_message(InputWalk& walk, std::string_view name,
                                                             std::uint64_t number, std::span<char> bytes,
                                                             SavedText saved) {
    PdfDocument own;
    PdfDocument& document = next_document(walk.destination, own);
    MessageSection section = render_eml_message(bytes, document, attachment_data(walk.destination), saved);
    lay_out_section(document, section);
    auto destination = deliver(walk, document, section);
    if (!destination) return std::unexpected(std::move(destination.error()));
    write_report_line(walk.report, message_line(name, number, *destination, section));
    add_unsupported_chars(walk.counts, section.unsupported_chars);
    return {};
}

// A Compound File that is no Outlook message fails alone; the walk goes on.
[[nodiscard]] std::expected<void, ConvertError> walk_outlook_file(InputWalk& walk, std::string_view name,
                                                                  std::span<const std::uint8_t> bytes) {
    PdfDocument own;
    PdfDocument& document = next_document(walk.destination, own);
    auto file = render_outlook_file(bytes, document);
    if (!file) {
        write_report_line(walk.report, refused_outlook_line(name, file.error()));
        ++walk.counts.summary.files_failed;
        return {};
    }
    auto destination = deliver(walk, document, file->sections.front());
    if (!destination) return std::unexpected(std::move(destination.error()));
    write_report_line(walk.report, outlook_line(name, *file, *destination));
    add_unsupported_chars(walk.counts, unsupported_chars(*file));
    ++walk.counts.summary.files_read;
    return {};
}

void report_unreadable(InputWalk& walk, const fs::path& path, std::string_view reason) {
    write_report_line(walk.report, unreadable_line(path, reason));
    ++walk.counts.summary.files_failed;
}

void report_unconverted(InputWalk& walk, const fs::path& path) {
    write_report_line(walk.report, too_large_to_convert_line(path));
    ++walk.counts.summary.files_failed;
}

// Renders the messages of one input read whole. A file that is no Compound File is text:
// UTF-16 with a byte order mark is read as the UTF-8 it holds (and `bytes` released),
// and line ends of CR alone or LF CR as LF, before a mailbox is split or a message read.
[[nodiscard]] std::expected<void, ConvertError> walk_file(InputWalk& walk, const fs::path& path, FileBytes& bytes) {
    const std::string name = sanitize_report_value(input_name(path));
    if (is_compound_file(bytes)) return walk_outlook_file(walk, name, bytes);
    if (is_utf16_binary(as_text(bytes))) {
        report_unreadable(walk, path, kBinaryDataText);
        return {};
    }
    std::span<char> text = as_writable_text(bytes);
    SavedText saved = SavedText::AsSent;
    std::optional<std::string> utf8 = decode_utf16_text(as_text(bytes));
    if (utf8) {
        text = *utf8;
        saved = SavedText::FromUtf16;
        FileBytes().swap(bytes);
    }
    text = read_line_ends_as_line_feeds(text);
    const std::string_view view(text.data(), text.size());
    if (const std::string_view mailbox = without_utf8_byte_order_mark(view); is_mailbox(mailbox, name)) {
        const auto messages = split_mbox(mailbox);
        write_report_line(walk.report, mailbox_line(name, messages.size()));
        for (std::size_t i = 0; i < messages.size(); ++i) {
            auto done = walk_message(walk, name, i + 1, writable_part(text, messages[i]), saved);
            if (!done) return done;
        }
    } else {
        if (is_binary_data(view)) {
            report_unreadable(walk, path, kBinaryDataText);
            return {};
        }
        auto done = walk_message(walk, name, 0, text, saved);
        if (!done) return done;
    }
    ++walk.counts.summary.files_read;
    return {};
}

// Holds the report lines of an input until all of it has joined the shared document.
struct HeldLines final : ReportWriter {
    bool write_fmt(std::string_view line) override {
        lines.emplace_back(line);
        return true;
    }
    std::vector<std::string> lines;
};

// The shared document takes an input whole or not at all: memory that runs out midway
// leaves the document, the counts and the report as they were before it, so nothing of it
// is in the PDF unlisted and nothing listed is missing.
[[nodiscard]] std::expected<void, ConvertError> join_file_whole(InputWalk& walk, const fs::path& path,
                                                                FileBytes& bytes) {
    PdfDocument& document = *walk.destination.shared_document;
    std::optional<DocumentMark> mark;
    HeldLines held;
    std::optional<InputWalk> file_walk;
    std::expected<void, ConvertError> done;
    try {
        mark = mark_document(document);
        file_walk.emplace(held, walk.destination, walk.counts);
        done = walk_file(*file_walk, path, bytes);
    } catch (const std::bad_alloc&) {
        if (mark) roll_back_document(document, std::move(*mark));
        report_unconverted(walk, path);
        return {};
    }
    walk.counts = file_walk->counts;
    for (const std::string& line : held.lines) write_report_line(walk.report, line);
    return done;
}

}  // namespace

std::expected<void, ConvertError> walk_input(InputWalk& walk, const fs::path& path) {
    std::expected<FileBytes, std::string> bytes;
    try {
        bytes = read_input_file(path);
    } catch (const std::bad_alloc&) {
        report_unreadable(walk, path, kTooLargeText);
        return {};
    }
    if (!bytes) {
        report_unreadable(walk, path, bytes.error());
        return {};
    }
    if (walk.destination.shared_document != nullptr) return join_file_whole(walk, path, *bytes);
    // A message written before memory ran out stays written, and listed.
    try {
        return walk_file(walk, path, *bytes);
    } catch (const std::bad_alloc&) {
        report_unconverted(walk, path);
        return {};
    }
}

std::expected<std::vector<fs::path>, std::string> list_email_files(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return std::unexpected(error.message());
    std::vector<fs::path> files;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;  // the listing ends where the system stops giving entries
        if (is_email_file(entries->path())) files.push_back(entries->path());
    }
    // The names as the system holds them: UTF-8 bytes on Linux, in code-point order; UTF-16
    // units on Windows, the same order unless a name holds characters beyond U+FFFF.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return files;
}

}  // namespace brevane
