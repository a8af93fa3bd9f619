#pragma once
// Outlook message (.msg) reading ([MS-OXMSG]): the message, its recipients, attachments
// and attached messages from a Compound File. Property streams, body selection and the
// RTF readers have their own headers beside the sources.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    std::vector<std::uint8_t> data;         // for an attached message: a standalone .msg file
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

}  // namespace brevane
