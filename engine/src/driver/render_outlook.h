#pragma once
// An Outlook file rendered and laid out into a document, its attached messages as
// further sections.
#include "pdfout.h"
#include "section.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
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

}  // namespace brevane
