#pragma once
// An RFC 5322 message rendered into a section, its parts embedded.
#include "pdfout.h"
#include "section.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brevane {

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

// How the document holds the attachments' data.
enum class AttachmentData {
    Borrowed,  // views into the message's bytes, which must outlive the document
    Copied,    // the document's own copies
};

// How the file held the message's text.
enum class SavedText {
    AsSent,     // the bytes as sent
    FromUtf16,  // decoded from a file saved as UTF-16, which turned the text into characters
};

// Renders one message: header lines; the page text, which is the body (the first
// text/plain part not disposed "attachment", else the first text/html part as text) and
// every other text part that is not an attachment, in document order, each after a blank
// line (a part whose text is White_Space only, the body too, adds none); and every other
// leaf part embedded into `document` as an attachment, JPEG and PNG images also placed. Of
// a multipart/alternative only the branch holding the version the body rule picks is
// shown, whole (a blank version, White_Space only once decoded and HTML reduced, is picked
// only when no other holds text), its own alternatives chosen in turn.
// A text part of a message saved as UTF-16 is read as UTF-8, whatever charset it names,
// unless it was sent in base64 or quoted-printable, which kept the sender's bytes.
// Never fails: problems become notes, each said once with its count. Transfer encodings
// are decoded in place, so `bytes` is overwritten.
MessageSection render_eml_message(std::span<char> bytes, PdfDocument& document, AttachmentData data, SavedText saved);

}  // namespace brevane
