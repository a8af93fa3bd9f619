/*
 * Shared constants for the msg module: MAPI property type codes and the ids of the properties the
 * readers look up. A property tag puts the id in its high 16 bits and the type in its low 16.
 * properties.cpp builds stream names from an id and type pair, and message.cpp picks values out of
 * the fixed-property list by id.
 */
#pragma once
// Helpers shared by the files of the msg module.
#include <cstdint>

namespace brevane::msg_detail {

// Property type codes. fixed_value in properties.cpp reads the Integer16, Integer32, Boolean,
// Integer64 and Time types from the fixed-property stream. String8, Unicode and Binary values are
// each read from a stream of their own, named after the tag.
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
// Read as a fixed integer. read_recipient stores it as 1 when it is absent.
inline constexpr std::uint16_t kPidTagRecipientType = 0x0C15;
inline constexpr std::uint16_t kPidTagSenderName = 0x0C1A;
inline constexpr std::uint16_t kPidTagSenderEmailAddress = 0x0C1F;
// These three are read as texts and copied to the document unchanged. The recipient list is read
// separately from the recipient storages.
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
// The same id, combined with kTypeObject instead of kTypeBinary, names the child storage that
// holds an attached message.
inline constexpr std::uint16_t kPidTagAttachDataBinary = 0x3701;
inline constexpr std::uint16_t kPidTagAttachExtension = 0x3703;
inline constexpr std::uint16_t kPidTagAttachFilename = 0x3704;
inline constexpr std::uint16_t kPidTagAttachMethod = 0x3705;
inline constexpr std::uint16_t kPidTagAttachLongFilename = 0x3707;
inline constexpr std::uint16_t kPidTagAttachMimeTag = 0x370E;
inline constexpr std::uint16_t kPidTagAttachContentId = 0x3712;
inline constexpr std::uint16_t kPidTagSmtpAddress = 0x39FE;
// parse_msg tries these two in opposite orders: the message code page comes first for texts, and
// the internet code page comes first for the body.
inline constexpr std::uint16_t kPidTagInternetCodepage = 0x3FDE;
inline constexpr std::uint16_t kPidTagMessageCodepage = 0x3FFD;
inline constexpr std::uint16_t kPidTagSenderSmtpAddress = 0x5D01;
inline constexpr std::uint16_t kPidTagSentRepresentingSmtpAddress = 0x5D02;
// Taken from the first entry with this id whose kind is Bool or Int.
inline constexpr std::uint16_t kPidTagAttachmentHidden = 0x7FFE;

}  // namespace brevane::msg_detail
