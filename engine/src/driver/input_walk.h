#pragma once
// The walk over input files that both runs share: listing, reading, classifying,
// splitting mailboxes and rendering every message into a destination.
#include "pdfout.h"
#include "render_eml.h"
#include "report_text.h"
#include "section.h"

#include <brevane/convert.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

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

enum class InputKind { Outlook, Mailbox, Message };

// What a file holds, by its content: a Compound File (more than 7 bytes and its
// signature), a mailbox ("From " at the start and a name ending in ".mbox", ASCII case
// ignored), else one message.
InputKind classify_input(std::span<const std::uint8_t> bytes, std::string_view name);

// Where the walk lays out each message (an Outlook file: all its sections at once) and
// what becomes of it there.
struct Destination {
    // The one document every message joins, which outlives every input; null for a
    // document of each message's own, which `deliver` writes before the walk reads on.
    PdfDocument* shared_document = nullptr;
    // Called once a message is laid out into `document`, `first` its (first) section,
    // with the run's summary, whose `messages` already counts it. Returns what follows
    // "-> " in its report line. Error: `Failed`, which ends the walk.
    std::function<std::expected<std::string, ConvertError>(PdfDocument& document, const MessageSection& first,
                                                           ConvertSummary& summary)>
        deliver;
};

// How documents of `destination` hold attachment data: a document written before the
// walk reads on borrows them from the input's bytes; the shared one keeps copies.
AttachmentData attachment_data(const Destination& destination);

// The state that the steps of one walk share.
struct InputWalk {
    ReportWriter& report;
    Destination destination;
    RunCounts counts;
};

// Reports an input that cannot be read, with its full path, and counts it as failed.
void report_unreadable(InputWalk& walk, const std::filesystem::path& path, std::string_view reason);

// Reads one input, classifies it and renders each of its messages, or the Outlook file,
// into the walk's destination, with one report line each (and one for a mailbox);
// advances the counts. An input that cannot be read, or an Outlook file that cannot be
// read as a message, gets its line and the walk goes on. Error: the destination's
// `Failed`, which ends the walk.
[[nodiscard]] std::expected<void, ConvertError> walk_input(InputWalk& walk, const std::filesystem::path& path);

}  // namespace brevane
