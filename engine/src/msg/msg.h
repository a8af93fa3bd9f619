#pragma once
// Outlook message (.msg) reading ([MS-OXMSG]): the message, its recipients, attachments
// and attached messages from a Compound File; MAPI property streams; body selection with
// compressed RTF ([MS-OXRTFCP]) and the two RTF readers.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cfb.h"

namespace brevane {

// ---------------------------------------------------------------------------------------
// Messages

struct MsgRecipient {
    std::string display_name;
    std::string address;
    std::uint8_t recipient_type = 1;  // 1 To, 2 Cc, 3 Bcc
};

struct MsgDocument;

struct MsgAttachment {
    std::string name;
    std::string mime_type;
    std::optional<std::string> content_id;
    std::vector<std::uint8_t> data;          // for an attached message: a standalone .msg file
    std::unique_ptr<MsgDocument> embedded;  // the attached message (attach method 5)
    bool hidden = false;
};

// Labels of MsgDocument::body_source.
inline constexpr std::string_view kBodyFromPlain = "body";
inline constexpr std::string_view kBodyFromHtml = "html";
inline constexpr std::string_view kBodyFromRtfHtml = "rtf-html";
inline constexpr std::string_view kBodyFromRtf = "rtf";
inline constexpr std::string_view kBodyNone = "none";

// One parsed message. Texts are UTF-8; an empty text is an absent, unreadable or empty
// property alike.
struct MsgDocument {
    std::string message_class;
    std::string subject;
    std::string sender_name;
    std::string sender_address;
    std::string display_to;
    std::string display_cc;
    std::string display_bcc;
    std::vector<MsgRecipient> recipients;
    std::optional<std::string> sent_date;  // "YYYY-MM-DD hh:mm UTC"
    std::optional<std::string> delivery_date;
    std::string message_id;
    std::string transport_headers;
    std::string body;
    std::optional<std::string> html_body;
    std::vector<MsgAttachment> attachments;
    std::vector<std::string> notes;
    std::string_view body_source = kBodyNone;  // one of the kBody… labels
    std::uint32_t code_page = 1252;
};

// Attached messages nested deeper than this are listed without being parsed.
inline constexpr int kMaxMsgDepth = 64;

// Reads a whole .msg file. Fails with open_cfb's text, "root storage unreadable" or, for
// a container without MAPI property streams at its root, "CFB container but not a .msg
// (no __properties_version1.0 or __substg1.0_ streams at the root)". Anything damaged
// inside becomes an empty field or a note.
[[nodiscard]] std::expected<MsgDocument, std::string> open_msg(std::span<const std::uint8_t> file);

// "YYYY-MM-DD hh:mm UTC" of a FILETIME read as unsigned; the year may have five digits.
std::string filetime_to_text(std::uint64_t filetime);

// ---------------------------------------------------------------------------------------
// Property streams

// A container being read as a message, with the bounds on what one file may cost, so
// that directory entries linked many times cannot multiply the work: stream reads stop
// returning bytes, and listings entries, once they have returned their budget in total;
// no storage is parsed as a message twice, and at most kMaxAttachedMessages are parsed.
struct MsgSource {
    const CfbReader& cfb;
    std::uint64_t bytes_left;
    std::uint64_t entries_left;
    std::uint32_t messages_left;
    bool bytes_spent = false;
    bool entries_spent = false;
    std::vector<bool> parsed_messages;  // by directory entry
    CfbExtractionBudget extraction;     // shared by the standalone copies of attached messages
    std::uint64_t unread_attachments = 0;  // data not read because the byte budget was spent
    std::uint64_t unextracted_messages = 0;  // not copied because the extraction budget was spent
};

inline constexpr std::uint32_t kMaxAttachedMessages = 1024;

// The usual bounds for `cfb`: 16 times the file size plus 256 MiB of stream bytes, and
// four times the directory's entries (a well-formed file lists each entry once).
MsgSource make_msg_source(const CfbReader& cfb);

// The storage's listing (list_cfb_storage), counted against the entry budget; nullopt
// when the storage is absent or the budget is spent.
std::optional<std::vector<StorageEntry>> list_msg_storage(MsgSource& source, std::span<const std::string> path);

struct PropertyValue {
    enum class Kind : std::uint8_t { Int, Bool, Time, Long };
    Kind kind = Kind::Int;
    std::int64_t value = 0;  // Int widened with its sign; Bool 0 or 1; Time the FILETIME
};

struct FixedProperty {
    std::uint16_t id = 0;
    std::uint16_t prop_type = 0;  // 0x0002, 0x0003, 0x000B, 0x0014 or 0x0040
    PropertyValue value;
};

struct DecodedText {
    std::string text;
    bool supported = false;  // the code page is one decode_code_page knows
    std::uint64_t undefined_count = 0;
};

// The integer, boolean and time entries of the storage's "__properties_version1.0"
// after `header_length` bytes, in stream order; empty when the stream is absent.
std::vector<FixedProperty> read_fixed_properties(MsgSource& source, std::span<const std::string> path,
                                                 std::uint64_t header_length);

// A text property: the UTF-16 stream when `listing` names it, else the 8-bit one decoded
// under `code_page` with a note when the page is unsupported or leaves bytes undefined;
// else the empty text. Names match exactly, case included.
std::string read_string_property(MsgSource& source, std::span<const std::string> path,
                                 std::span<const StorageEntry> listing, std::uint16_t id, std::uint32_t code_page,
                                 std::vector<std::string>& notes);

// The bytes of the stream "__substg1.0_IIIITTTT" in the storage; nullopt when it is
// absent, unreadable or past the file's read budget.
std::optional<std::vector<std::uint8_t>> read_binary_property(MsgSource& source, std::span<const std::string> path,
                                                              std::uint16_t id, std::uint16_t prop_type);

// decode_code_page with the knowledge of whether the page is a supported one.
DecodedText decode_with_code_page(std::string_view bytes, std::uint32_t code_page);

// UTF-16LE text: an odd last byte is ignored, unpaired surrogates become U+FFFD and
// trailing U+0000 characters are removed.
std::string decode_utf16_property(std::string_view bytes);

// The stream name of a variable-size property: "__substg1.0_" and eight upper-case hex digits.
std::string property_stream_name(std::uint16_t id, std::uint16_t prop_type);

// ---------------------------------------------------------------------------------------
// Bodies

// Fills `body`, `html_body` and `body_source` of `document` from the plain, HTML or
// compressed RTF body of the message storage at `path`, in that order of precedence;
// 8-bit texts use `document.code_page`, an 8-bit HTML body `html_code_page`. Appends
// its notes to `document.notes`. Never fails: an unreadable body gives "none".
void select_msg_body(MsgSource& source, std::span<const std::string> path, std::span<const StorageEntry> listing,
                     std::uint32_t html_code_page, MsgDocument& document);

// The HTML body (PidTagHtml) as binary, 8-bit or UTF-16 stream, decoded; nullopt when
// the storage has none. Adds a note when the code page is unsupported or leaves bytes
// undefined.
std::optional<std::string> read_html_body(MsgSource& source, std::span<const std::string> path,
                                          std::span<const StorageEntry> listing, std::uint32_t html_code_page,
                                          std::vector<std::string>& notes);

// Upper bound on decompressed RTF; a larger body is cut here with a note.
inline constexpr std::uint64_t kMaxRtfBytes = std::uint64_t{256} << 20;

// Decompresses a PidTagRtfCompressed stream ("LZFu" compressed or "MELA" stored) into
// RTF bytes. Fails with "shorter than the 16-byte header", "unknown compression type
// 0x…" or a COMPSIZE that ends inside the header. Truncated or malformed LZFu data ends
// the output quietly; output past max_bytes (a whole number of MiB) is cut with a note.
// The CRC is not checked.
[[nodiscard]] std::expected<std::string, std::string> decompress_rtf(std::span<const std::uint8_t> stream,
                                                                     std::vector<std::string>& notes,
                                                                     std::uint64_t max_bytes = kMaxRtfBytes);

// Plain text of an RTF document: destinations, tables and formatting dropped, \par and
// friends as line feeds, \u and hex escapes (always Windows-1252) decoded. Never fails;
// valid UTF-8 in gives valid UTF-8 out, also where a byte count splits a character.
std::string rtf_to_text(std::string_view rtf);

// The HTML encapsulated in an RTF body (\fromhtml1): the \*\htmltag groups and the
// text outside \htmlrtf … \htmlrtf0. Never fails; output as for rtf_to_text.
std::string rtf_to_html(std::string_view rtf);

}  // namespace brevane
