// An Outlook message storage: its properties, recipients, attachments and, recursively,
// its attached messages.
#include "msg.h"

#include <algorithm>
#include <unordered_map>

#include "ascii.h"
#include "body.h"
#include "notes.h"
#include "properties.h"
#include "white_space.h"

namespace brevane {

using namespace msg_detail;

namespace {

// Bytes of header at the start of "__properties_version1.0" that come before the 16-byte entries.
// The top-level message has the longest header, an attached message a shorter one, and recipient
// and attachment storages the shortest.
constexpr std::uint64_t kTopLevelHeaderBytes = 32;
constexpr std::uint64_t kAttachedHeaderBytes = 24;
constexpr std::uint64_t kSubStorageHeaderBytes = 8;
// parse_msg reads child storages whose names start with these prefixes as recipients or
// attachments. looks_like_msg accepts a root that has the fixed stream or any entry starting with
// kPropertyPrefix.
constexpr std::string_view kRecipientPrefix = "__recip_version1.0_#";
constexpr std::string_view kAttachmentPrefix = "__attach_version1.0_#";
constexpr std::string_view kPropertyPrefix = "__substg1.0_";
constexpr std::string_view kFixedPropertyStream = "__properties_version1.0";
// Tag 0x3701000D: the attachment data id combined with the object type, meaning a storage rather
// than a binary stream.
constexpr std::string_view kAttachedMessageStorage = "__substg1.0_3701000D";
// An absent attach method counts as this value, so the attachment's binary data stream is tried.
constexpr std::int64_t kAttachByValue = 1;
constexpr std::int64_t kAttachEmbeddedMessage = 5;
// Used only when neither code-page property holds an Int or Long.
constexpr std::uint32_t kDefaultCodePage = 1252;

// Lookup entries keyed by a lowercased extension without its dot. mime_type_of_extension scans
// them in order and returns the first match.
struct MimeByExtension {
    std::string_view extension, mime_type;
};

constexpr MimeByExtension kMimeTypes[] = {
    {"pdf", "application/pdf"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"txt", "text/plain"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"zip", "application/zip"},
    {"msg", "application/vnd.ms-outlook"},
    {"eml", "message/rfc822"},
};
// Given to an attached message whose own MIME tag is empty.
constexpr std::string_view kOutlookMimeType = "application/vnd.ms-outlook";

// One storage being read: its path, its listing, its fixed properties and, where the
// reader needs it, its directory entry.
struct Storage {
    // Storage names from the root down. The root itself has an empty path.
    std::vector<std::string> path;
    // Children as listed by list_msg_storage. The list is empty when the listing failed or the
    // entry budget ran out, and text properties are then read as empty.
    std::vector<StorageEntry> listing;
    std::vector<FixedProperty> fixed;
    // Directory index of this storage. It is set for the root, for attached messages, and for
    // attachments whose entry was found. Without it, an attached message inside cannot be parsed.
    std::optional<std::uint32_t> entry;
};

// An absent listing reads as empty: the storage's texts are empty, its fixed and binary
// properties are still read by path.
Storage open_storage(MsgSource& source, std::vector<std::string> path, std::optional<std::vector<StorageEntry>> listing,
                     std::uint64_t header_length) {
    Storage storage{std::move(path), std::move(listing).value_or(std::vector<StorageEntry>{}), {}, std::nullopt};
    // read_fixed_properties opens the stream by path, so fixed values are still read when the
    // listing is empty.
    storage.fixed = read_fixed_properties(source, storage.path, header_length);
    return storage;
}

// Charges the listing to the entry budget. A failed or over-budget listing produces a storage with
// an empty listing.
Storage open_storage(MsgSource& source, std::vector<std::string> path, std::uint64_t header_length) {
    auto listing = list_msg_storage(source, path);
    return open_storage(source, std::move(path), std::move(listing), header_length);
}

std::vector<std::string> child_path(std::span<const std::string> path, std::string_view name) {
    std::vector<std::string> out(path.begin(), path.end());
    out.emplace_back(name);
    return out;
}

// An Int, or the low 32 bits of a Long.
std::optional<std::uint32_t> first_integer(std::span<const FixedProperty> fixed, std::uint16_t id) {
    for (const FixedProperty& p : fixed) {
        if (p.id != id) continue;
        // An entry with the same id but another kind is passed over, and the search goes on. A
        // Long of 0x1000004E3 gives its low 32 bits, 0x4E3, which is 1251.
        if (p.value.kind == PropertyValue::Kind::Int || p.value.kind == PropertyValue::Kind::Long)
            return static_cast<std::uint32_t>(p.value.value);
    }
    return std::nullopt;
}

std::optional<std::string> first_date(std::span<const FixedProperty> fixed, std::uint16_t id) {
    for (const FixedProperty& p : fixed)
        if (p.id == id && p.value.kind == PropertyValue::Kind::Time && p.value.value != 0)
            return filetime_to_text(static_cast<std::uint64_t>(p.value.value));
    return std::nullopt;
}

// Example: the first property is absent and the second is 65001, giving 65001. If both are absent
// the result is 1252.
std::uint32_t code_page_of(std::span<const FixedProperty> fixed, std::uint16_t first, std::uint16_t second) {
    if (const auto page = first_integer(fixed, first)) return *page;
    return first_integer(fixed, second).value_or(kDefaultCodePage);
}

// A candidate is blank when it trims to nothing. The first non-blank one is returned untrimmed,
// and the result is empty when all are blank.
std::string first_non_blank(std::initializer_list<std::string_view> candidates) {
    for (const std::string_view c : candidates)
        if (!trim_white_space(c).empty()) return std::string(c);
    return {};
}

// Goes through the storage's listing, so a storage whose listing is empty yields only empty texts.
std::string text_property(MsgSource& source, const Storage& storage, std::uint16_t id, std::uint32_t code_page,
                          std::vector<std::string>& notes) {
    return read_string_property(source, storage.path, storage.listing, id, code_page, notes);
}

std::string_view mime_type_of_extension(std::string_view extension) {
    for (const auto& m : kMimeTypes)
        if (m.extension == extension) return m.mime_type;
    return "application/octet-stream";
}

// The MIME type by extension: the extension property (leading dots dropped) when it is
// not empty, else what follows the last '.' of the name.
std::string_view guess_mime_type(MsgSource& source, const Storage& storage, std::string_view name,
                                 std::uint32_t code_page, std::vector<std::string>& notes) {
    // Examples: an extension property of ".PDF" becomes "pdf". With no such property, the name
    // "Report.Final.DOCX" gives "docx". A name without any dot is lowercased whole.
    std::string extension = ascii_lower(text_property(source, storage, kPidTagAttachExtension, code_page, notes));
    if (!extension.empty()) {
        // An extension made only of dots makes find_first_not_of return npos, which erases
        // everything. The empty extension then maps to application/octet-stream.
        extension.erase(0, extension.find_first_not_of('.'));
    } else {
        const std::size_t dot = name.rfind('.');
        extension = ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
    }
    return mime_type_of_extension(extension);
}

// Directory entries of child storages, found as the container's own lookups find them:
// the first storage in traversal order whose name matches under ASCII case folding.
// Scanning costs what listing the parent costs, which the entry budget has paid.
std::optional<std::uint32_t> find_child_storage(const CfbReader& cfb, std::uint32_t parent, std::string_view name) {
    const std::string wanted = ascii_lower(name);
    // Only storage entries count. The first storage in traversal order whose lowercased name
    // matches wins.
    for (const std::uint32_t c : storage_children(cfb.entries, parent))
        if (cfb.entries[c].object_type == kCfbStorage && ascii_lower(cfb.entries[c].name) == wanted) return c;
    return std::nullopt;
}

std::unordered_map<std::string, std::uint32_t> child_storages(const CfbReader& cfb, std::uint32_t parent) {
    std::unordered_map<std::string, std::uint32_t> found;
    for (const std::uint32_t c : storage_children(cfb.entries, parent))
        if (cfb.entries[c].object_type == kCfbStorage) found.try_emplace(ascii_lower(cfb.entries[c].name), c);
    return found;
}

// Declared ahead because read_attached_message recurses into it for attached messages.
MsgDocument parse_msg(MsgSource& source, Storage storage, int depth);

MsgRecipient read_recipient(MsgSource& source, std::vector<std::string> path, std::uint32_t code_page,
                            std::vector<std::string>& notes) {
    // A recipient storage is opened without its directory entry, since nothing below it is looked
    // up by entry.
    const Storage storage = open_storage(source, std::move(path), kSubStorageHeaderBytes);
    MsgRecipient recipient;
    recipient.display_name = text_property(source, storage, kPidTagDisplayName, code_page, notes);
    std::string smtp = text_property(source, storage, kPidTagSmtpAddress, code_page, notes);
    std::string email = text_property(source, storage, kPidTagEmailAddress, code_page, notes);
    // An SMTP address is preferred over the address property. Both are checked for being blank
    // after trimming.
    recipient.address = first_non_blank({smtp, email});
    // Absent means 1. The cast keeps only the low 8 bits of the integer.
    recipient.recipient_type =
        static_cast<std::uint8_t>(first_integer(storage.fixed, kPidTagRecipientType).value_or(1));
    return recipient;
}

// Attach method 5: the message in the attachment's "__substg1.0_3701000D" storage,
// parsed and copied out as a standalone .msg file.
void read_attached_message(MsgSource& source, const Storage& storage, std::string_view storage_name,
                           std::string&& mime_tag, int depth, MsgAttachment& attachment,
                           std::vector<std::string>& notes) {
    std::vector<std::string> message_path = child_path(storage.path, kAttachedMessageStorage);
    auto listing = list_msg_storage(source, message_path);
    // Without a listing, the tag is kept as the MIME type, even when it is empty. The note is
    // skipped when the spent entry budget is what caused the missing listing, since the storage
    // may exist.
    if (!listing) {
        attachment.mime_type = std::move(mime_tag);
        if (!source.entries_spent)
            notes.push_back(std::string(storage_name) +
                            ": attach method 5 (embedded message) but no __substg1.0_3701000D storage");
        return;
    }
    attachment.mime_type = mime_tag.empty() ? std::string(kOutlookMimeType) : std::move(mime_tag);
    // The top-level message is parsed at depth 0, and each attached level adds one. A message
    // found at depth 64 or deeper keeps its MIME type but is not parsed.
    if (depth >= kMaxMsgDepth) {
        notes.push_back(std::string(storage_name) + ": attached message nested more than " + to_decimal(kMaxMsgDepth) +
                        " levels deep; not read");
        return;
    }
    // messages_left is a per-file count shared across all nesting levels.
    if (source.messages_left == 0) {
        notes.push_back(std::string(storage_name) + ": more than " + to_decimal(kMaxAttachedMessages) +
                        " attached messages in this file; not read");
        return;
    }
    // A storage linked twice, or back to an ancestor, is read the first time only.
    const auto entry =
        storage.entry ? find_child_storage(source.cfb, *storage.entry, kAttachedMessageStorage) : std::nullopt;
    // A missing directory entry stops parsing as well and gives the same note as a repeated
    // storage.
    if (!entry || source.parsed_messages[*entry]) {
        notes.push_back(std::string(storage_name) + ": attached message storage was already read; not read again");
        return;
    }
    // The mark is set before recursing, so a link from a descendant back to this storage stops at
    // the mark instead of looping.
    source.parsed_messages[*entry] = true;
    --source.messages_left;
    Storage message = open_storage(source, message_path, std::move(listing), kAttachedHeaderBytes);
    message.entry = entry;
    attachment.embedded = std::make_unique<MsgDocument>(parse_msg(source, std::move(message), depth + 1));
    // Once the byte budget is spent, the embedded document stays parsed but data is left empty,
    // and the count of unread attachments is not raised.
    if (source.bytes_spent) return;
    if (source.extraction.spent) {
        // open_msg reports this count in one summary note rather than one note per message.
        ++source.unextracted_messages;
        return;
    }
    // Copies the message's storage subtree into a standalone .msg file, charged to the separate
    // extraction budget.
    auto standalone = extract_embedded_msg(source.cfb, message_path, source.extraction);
    if (!standalone) {
        notes.push_back(
            std::string(storage_name) +
            ": embedded message rendered inline but standalone .msg extraction failed: " + standalone.error());
        return;
    }
    // The copy also counts against the stream byte budget. An oversize copy marks the budget
    // spent, leaves data empty, and makes every later stream read return absent.
    if (standalone->size() > source.bytes_left) {
        source.bytes_spent = true;
        return;
    }
    source.bytes_left -= standalone->size();
    attachment.data = std::move(*standalone);
}

// number is the 1-based position among this message's attachments, used only for the fallback
// name.
MsgAttachment read_attachment(MsgSource& source, std::span<const std::string> parent, std::string_view storage_name,
                              std::optional<std::uint32_t> entry, std::size_t number, std::uint32_t code_page,
                              int depth, std::vector<std::string>& notes) {
    Storage storage = open_storage(source, child_path(parent, storage_name), kSubStorageHeaderBytes);
    storage.entry = entry;
    std::string long_name = text_property(source, storage, kPidTagAttachLongFilename, code_page, notes);
    std::string short_name = text_property(source, storage, kPidTagAttachFilename, code_page, notes);
    std::string display_name = text_property(source, storage, kPidTagDisplayName, code_page, notes);
    std::string mime_tag = text_property(source, storage, kPidTagAttachMimeTag, code_page, notes);
    std::string content_id = text_property(source, storage, kPidTagAttachContentId, code_page, notes);

    MsgAttachment attachment;
    // Preference order: long filename, then short filename, then display name. Each is skipped
    // when it is blank after trimming.
    attachment.name = first_non_blank({long_name, short_name, display_name});
    if (!content_id.empty()) attachment.content_id = std::move(content_id);
    // The first Hidden entry of kind Bool or Int decides the flag. Any later entries with the same
    // id are ignored.
    for (const FixedProperty& p : storage.fixed) {
        if (p.id != kPidTagAttachmentHidden ||
            (p.value.kind != PropertyValue::Kind::Bool && p.value.kind != PropertyValue::Kind::Int))
            continue;
        attachment.hidden = p.value.value != 0;
        break;
    }
    // An absent method is read as by-value. Any value other than 5, including unknown ones, takes
    // the binary-data branch.
    const auto method =
        static_cast<std::int32_t>(first_integer(storage.fixed, kPidTagAttachMethod).value_or(kAttachByValue));

    if (method == kAttachEmbeddedMessage) {
        read_attached_message(source, storage, storage_name, std::move(mime_tag), depth, attachment, notes);
        // A parsed message with subject "Invoice" is named "Invoice.msg". When no message was
        // parsed, the name falls through to "attachment-N" below.
        if (attachment.name.empty() && attachment.embedded) {
            const std::string& subject = attachment.embedded->subject;
            attachment.name = (subject.empty() ? std::string("embedded message") : subject) + ".msg";
        }
    } else {
        // Read by path rather than through the listing, so data is found even when the
        // attachment's listing is empty.
        if (auto data = read_binary_property(source, storage.path, kPidTagAttachDataBinary, kTypeBinary)) {
            attachment.data = std::move(*data);
        } else if (source.bytes_spent) {
            ++source.unread_attachments;  // its stream may well be there: say nothing false about it
        } else {
            notes.push_back(
                std::string(storage_name) + ": attach method " + to_decimal(method) +
                ", no data stream (__substg1.0_37010102) \u2014 a reference-only attachment; nothing to embed");
        }
        // A non-empty MIME tag wins. Otherwise the type is guessed from the extension property or
        // the chosen name.
        attachment.mime_type = !mime_tag.empty()
                                   ? std::move(mime_tag)
                                   : std::string(guess_mime_type(source, storage, attachment.name, code_page, notes));
    }
    // Example: a third attachment with no usable name becomes "attachment-3".
    if (attachment.name.empty()) attachment.name = "attachment-" + to_decimal(number);
    return attachment;
}

MsgDocument parse_msg(MsgSource& source, Storage storage, int depth) {
    MsgDocument document;
    // Texts, recipients and attachments use the message code page first, then the internet code
    // page, then 1252.
    document.code_page = code_page_of(storage.fixed, kPidTagMessageCodepage, kPidTagInternetCodepage);
    const std::uint32_t code_page = document.code_page;

    std::vector<std::string> dropped;  // header-type texts raise no notes
    const auto text = [&](std::uint16_t id) { return text_property(source, storage, id, code_page, dropped); };
    document.message_class = text(kPidTagMessageClass);
    document.subject = text(kPidTagSubject);
    std::string sender_name = text(kPidTagSenderName);
    std::string represented_name = text(kPidTagSentRepresentingName);
    std::string sender_smtp = text(kPidTagSenderSmtpAddress);
    std::string represented_smtp = text(kPidTagSentRepresentingSmtpAddress);
    std::string sender_email = text(kPidTagSenderEmailAddress);
    std::string represented_email = text(kPidTagSentRepresentingEmailAddress);
    document.display_to = text(kPidTagDisplayTo);
    document.display_cc = text(kPidTagDisplayCc);
    document.display_bcc = text(kPidTagDisplayBcc);
    document.message_id = text(kPidTagInternetMessageId);
    document.transport_headers = text(kPidTagTransportMessageHeaders);
    // The sender name prefers the sender's own name over the represented name. The address prefers
    // SMTP forms, then the plain email forms, in the same sender-then-represented order.
    document.sender_name = first_non_blank({sender_name, represented_name});
    document.sender_address = first_non_blank({sender_smtp, represented_smtp, sender_email, represented_email});

    document.sent_date = first_date(storage.fixed, kPidTagClientSubmitTime);
    // Creation time stands in only when there is no non-zero submit time.
    if (!document.sent_date) document.sent_date = first_date(storage.fixed, kPidTagCreationTime);
    document.delivery_date = first_date(storage.fixed, kPidTagMessageDeliveryTime);

    // The body is decoded with the two code-page properties in the reverse order, internet code
    // page first.
    select_msg_body(source, storage.path, storage.listing,
                    code_page_of(storage.fixed, kPidTagInternetCodepage, kPidTagMessageCodepage), document);

    // Recipients are read in listing order. Their decoding notes go into the document's notes.
    for (const StorageEntry& e : storage.listing)
        if (e.is_storage && e.name.starts_with(kRecipientPrefix))
            document.recipients.push_back(
                read_recipient(source, child_path(storage.path, e.name), code_page, document.notes));
    std::unordered_map<std::string, std::uint32_t> entries;  // built at the first attachment
    for (const StorageEntry& e : storage.listing) {
        if (!e.is_storage || !e.name.starts_with(kAttachmentPrefix)) continue;
        // The child map is built only once an attachment exists and the storage's entry is known.
        // Without the entry every lookup misses, and no attached message under this storage can be
        // parsed.
        if (storage.entry && entries.empty()) entries = child_storages(source.cfb, *storage.entry);
        // Listing names are lowercased to match the map's keys.
        const auto entry = entries.find(ascii_lower(e.name));
        document.attachments.push_back(read_attachment(
            source, storage.path, e.name, entry == entries.end() ? std::nullopt : std::optional(entry->second),
            document.attachments.size() + 1, code_page, depth, document.notes));
    }
    // Repeated notes, such as one unsupported code page reported by many texts, are collapsed.
    dedup_notes(document.notes);
    return document;
}

bool looks_like_msg(std::span<const StorageEntry> root) {
    return std::ranges::any_of(root, [](const StorageEntry& e) { return e.name == kFixedPropertyStream; }) ||
           std::ranges::any_of(root, [](const StorageEntry& e) { return e.name.starts_with(kPropertyPrefix); });
}

}  // namespace

std::expected<MsgDocument, std::string> open_msg(std::span<const std::uint8_t> file) {
    auto cfb = open_cfb(file);
    if (!cfb) return std::unexpected(std::move(cfb.error()));
    auto root = list_cfb_storage(*cfb, {});
    if (!root) return std::unexpected("root storage unreadable");
    if (!looks_like_msg(*root))
        return std::unexpected(
            "CFB container but not a .msg (no __properties_version1.0 or __substg1.0_ streams at the root)");
    MsgSource source = make_msg_source(*cfb);
    const std::uint64_t byte_budget = source.bytes_left;
    const std::uint64_t entry_budget = source.entries_left;
    // The root listing comes straight from list_cfb_storage, so it is charged to the entry budget
    // here. std::min keeps the subtraction from wrapping below zero.
    source.entries_left -= std::min<std::uint64_t>(root->size(), entry_budget);
    Storage storage = open_storage(source, {}, std::move(*root), kTopLevelHeaderBytes);
    storage.entry = cfb->root;
    MsgDocument document = parse_msg(source, std::move(storage), 0);
    // The starting budgets are kept above so the notes can state the limits. These notes come
    // after parse_msg's dedup, so each appears once.
    if (source.bytes_spent)
        document.notes.push_back("stream reads passed the limit of " + to_decimal(byte_budget) +
                                 " bytes for this file; later streams were read as absent" +
                                 (source.unread_attachments == 0
                                      ? std::string()
                                      : " (" + to_decimal(source.unread_attachments) + " attachment(s) not read)"));
    if (source.unextracted_messages != 0)
        document.notes.push_back("copying attached messages out passed the work limit for this file; " +
                                 to_decimal(source.unextracted_messages) +
                                 " more attached message(s) shown but not embedded as .msg files");
    if (source.entries_spent)
        document.notes.push_back("storage listings passed the limit of " + to_decimal(entry_budget) +
                                 " entries for this file; later storages were read as empty");
    return document;
}

std::string filetime_to_text(std::uint64_t filetime) {
    // FILETIME counts 100 ns ticks from 1601. The integer division drops sub-second ticks, and the
    // subtraction moves the count to seconds since 1970.
    const std::int64_t seconds = static_cast<std::int64_t>(filetime / 10'000'000) - 11'644'473'600;
    std::int64_t days = seconds / 86'400;
    std::int64_t second_of_day = seconds % 86'400;
    // Floors toward earlier days for times before 1970. Example: seconds −1 gives days 0 and
    // second_of_day −1, which becomes days −1 and 86399, i.e. 1969-12-31 23:59.
    if (second_of_day < 0) {
        second_of_day += 86'400;
        --days;
    }
    // Days to civil date in the proleptic Gregorian calendar (H. Hinnant's algorithm).
    const std::int64_t z = days + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t day_of_era = z - era * 146'097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2);

    // Pads with zeros up to the given width without truncating wider values, so a five-digit year
    // is printed whole.
    const auto padded = [](std::int64_t value, std::size_t width) {
        std::string digits = to_decimal(value);
        return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
    };
    // Seconds are dropped. Only hours and minutes appear.
    return padded(year, 4) + "-" + padded(month, 2) + "-" + padded(day, 2) + " " + padded(second_of_day / 3'600, 2) +
           ":" + padded(second_of_day % 3'600 / 60, 2) + " UTC";
}

}  // namespace brevane
