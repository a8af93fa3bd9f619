#pragma once
// The Outlook step of a run: one PDF and one report line per file.
#include "convert_run.h"
#include "pdfout.h"
#include "section.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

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
