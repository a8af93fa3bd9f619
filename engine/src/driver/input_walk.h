#pragma once
// The walk over input files that both runs share: listing, reading, classifying,
// splitting mailboxes and rendering every message into a destination.
#include "pdfout.h"
#include "report_text.h"
#include "section.h"

#include <brevane/convert.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

// The email files directly inside `folder`, sorted by code points; entries the system
// reports with an error are skipped. Error: the system's description.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, std::string> list_email_files(
    const std::filesystem::path& folder);

// Where the walk lays out each message (an Outlook file: all its sections at once) and
// what becomes of it there.
struct Destination {
    // The one document every message joins, which outlives every input and so keeps
    // copies of attachment data; null for a document of each message's own, which
    // `deliver` writes before the walk reads on and which so borrows the input's bytes.
    PdfDocument* shared_document = nullptr;
    // Called once a message is laid out into `document`, `first` its (first) section,
    // with the run's summary, whose `messages` already counts it. Returns what follows
    // "-> " in its report line. Error: `Failed`, which ends the walk.
    std::function<std::expected<std::string, ConvertError>(PdfDocument& document, const MessageSection& first,
                                                           ConvertSummary& summary)>
        deliver;
};

// The state that the steps of one walk share.
struct InputWalk {
    ReportWriter& report;
    Destination destination;
    RunCounts counts;
};

// Reads one input, classifies it and renders each of its messages, or the Outlook file,
// into the walk's destination, with one report line each (and one for a mailbox);
// advances the counts. An input that cannot be read, held or converted in memory, or an
// Outlook file that cannot be read as a message, gets its line and the walk goes on. A
// shared document takes an input whole or not at all: when memory runs out midway, the
// document, the counts and the report are left as they were before it.
// Error: the destination's `Failed`, which ends the walk.
[[nodiscard]] std::expected<void, ConvertError> walk_input(InputWalk& walk, const std::filesystem::path& path);

}  // namespace brevane
