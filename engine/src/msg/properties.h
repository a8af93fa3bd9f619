#pragma once
// MAPI property streams of a message storage: the bounded source they are read from,
// the fixed-size entries of "__properties_version1.0" and the variable-size streams.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cfb.h"

namespace brevane {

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
    std::vector<bool> parsed_messages;       // by directory entry
    CfbExtractionBudget extraction;          // shared by the standalone copies of attached messages
    std::uint64_t unread_attachments = 0;    // data not read because the byte budget was spent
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

// "YYYY-MM-DD hh:mm UTC" of a FILETIME read as unsigned; the year may have five digits.
std::string filetime_to_text(std::uint64_t filetime);

namespace msg_detail {

inline constexpr std::uint16_t kTypeInteger16 = 0x0002;
inline constexpr std::uint16_t kTypeInteger32 = 0x0003;
inline constexpr std::uint16_t kTypeBoolean = 0x000B;
inline constexpr std::uint16_t kTypeInteger64 = 0x0014;
inline constexpr std::uint16_t kTypeTime = 0x0040;
inline constexpr std::uint16_t kTypeString8 = 0x001E;
inline constexpr std::uint16_t kTypeUnicode = 0x001F;
inline constexpr std::uint16_t kTypeObject = 0x000D;
inline constexpr std::uint16_t kTypeBinary = 0x0102;

// The property ids read, with the names [MS-OXPROPS] gives them.
inline constexpr std::uint16_t kPidTagMessageClass = 0x001A;
inline constexpr std::uint16_t kPidTagSubject = 0x0037;
inline constexpr std::uint16_t kPidTagClientSubmitTime = 0x0039;
inline constexpr std::uint16_t kPidTagSentRepresentingName = 0x0042;
inline constexpr std::uint16_t kPidTagSentRepresentingEmailAddress = 0x0065;
inline constexpr std::uint16_t kPidTagTransportMessageHeaders = 0x007D;
inline constexpr std::uint16_t kPidTagRecipientType = 0x0C15;
inline constexpr std::uint16_t kPidTagSenderName = 0x0C1A;
inline constexpr std::uint16_t kPidTagSenderEmailAddress = 0x0C1F;
inline constexpr std::uint16_t kPidTagDisplayBcc = 0x0E02;
inline constexpr std::uint16_t kPidTagDisplayCc = 0x0E03;
inline constexpr std::uint16_t kPidTagDisplayTo = 0x0E04;
inline constexpr std::uint16_t kPidTagMessageDeliveryTime = 0x0E06;
inline constexpr std::uint16_t kPidTagBody = 0x1000;
inline constexpr std::uint16_t kPidTagRtfCompressed = 0x1009;
inline constexpr std::uint16_t kPidTagHtml = 0x1013;
inline constexpr std::uint16_t kPidTagInternetMessageId = 0x1035;
inline constexpr std::uint16_t kPidTagDisplayName = 0x3001;
inline constexpr std::uint16_t kPidTagEmailAddress = 0x3003;
inline constexpr std::uint16_t kPidTagCreationTime = 0x3007;
inline constexpr std::uint16_t kPidTagAttachDataBinary = 0x3701;
inline constexpr std::uint16_t kPidTagAttachExtension = 0x3703;
inline constexpr std::uint16_t kPidTagAttachFilename = 0x3704;
inline constexpr std::uint16_t kPidTagAttachMethod = 0x3705;
inline constexpr std::uint16_t kPidTagAttachLongFilename = 0x3707;
inline constexpr std::uint16_t kPidTagAttachMimeTag = 0x370E;
inline constexpr std::uint16_t kPidTagAttachContentId = 0x3712;
inline constexpr std::uint16_t kPidTagSmtpAddress = 0x39FE;
inline constexpr std::uint16_t kPidTagInternetCodepage = 0x3FDE;
inline constexpr std::uint16_t kPidTagMessageCodepage = 0x3FFD;
inline constexpr std::uint16_t kPidTagSenderSmtpAddress = 0x5D01;
inline constexpr std::uint16_t kPidTagSentRepresentingSmtpAddress = 0x5D02;
inline constexpr std::uint16_t kPidTagAttachmentHidden = 0x7FFE;

}  // namespace msg_detail
}  // namespace brevane
