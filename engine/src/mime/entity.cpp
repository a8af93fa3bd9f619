#include "mime.h"

#include "ascii.h"
#include "bytes.h"
#include "header.h"
#include "parameter.h"
#include "transfer.h"
#include "white_space.h"

namespace brevane {
namespace {

constexpr std::string_view kAttachedMessageName = "attached-message.eml";
constexpr std::string_view kAttachedMessageType = "message/rfc822";
constexpr std::string_view kPlainTextType = "text/plain";
constexpr std::string_view kAlternativeType = "multipart/alternative";

// The header fields of one entity as received (encoded words decoded).
struct EntityFields {
    std::string_view content_type;  // empty without the field
    // The media type without a Content-Type field or with one that cannot be read (RFC
    // 2045 section 5.2): "message/rfc822" in a digest (RFC 2046 section 5.1.5).
    std::string_view default_type;
    std::string_view transfer_encoding;
    std::string_view disposition;
    std::optional<std::string> content_id;  // taken over by the leaf
};

// A leaf whose body still holds its base64 or quoted-printable text.
struct EncodedLeaf {
    std::size_t part = 0;
    bool is_base64 = false;
};

// What reading one message collects, and the body parts it may still read.
struct EntityWalk {
    std::span<char> bytes;  // the whole message, decoded in place once the walk is done
    std::vector<MimePart>& parts;
    std::vector<std::string>& notes;
    std::vector<EncodedLeaf> encoded;
    std::size_t body_parts_left = kMaxMimeBodyParts;
    std::vector<AlternativeBranch> alternatives = {};  // those being read, outermost first
    std::size_t alternatives_found = 0;
};

void parse_mime_entity(EntityFields fields, std::string_view body, EntityWalk& walk, unsigned depth);

std::string_view field_or(const HeaderMap& fields, const std::string& name, std::string_view fallback) {
    const auto found = fields.find(name);
    return found == fields.end() ? fallback : std::string_view(found->second);
}

// The value up to its first ';', trimmed and lower-cased: a disposition.
std::string first_segment(std::string_view value) {
    return ascii_lower(trim_white_space(value.substr(0, value.find(';'))));
}

std::string_view strip_one_line_break(std::string_view text) {
    if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
    if (text.ends_with('\n')) return text.substr(0, text.size() - 1);
    return text;
}

LeafEncoding leaf_encoding(std::string_view encoding) {
    if (encoding == "base64" || encoding == "quoted-printable") return LeafEncoding::Decoded;
    return encoding == "binary" ? LeafEncoding::Binary : LeafEncoding::Identity;
}

// Adds `leaf` to the walk's parts; a base64 or quoted-printable body is decoded after the
// walk, any other encoding keeps its bytes exactly.
void add_leaf(MimePart leaf, std::string_view encoding, EntityWalk& walk) {
    leaf.alternatives = walk.alternatives;
    if (!leaf.body.empty() && (encoding == "base64" || encoding == "quoted-printable")) {
        walk.encoded.push_back({walk.parts.size(), encoding == "base64"});
    }
    walk.parts.push_back(std::move(leaf));
}

// A multipart body that cannot be split is kept whole as text, with `note`.
void add_unsplit_body(std::string_view body, std::string_view note, EntityWalk& walk) {
    walk.notes.emplace_back(note);
    add_leaf(MimePart{std::string(kPlainTextType), {}, {}, {}, {}, body}, "", walk);
}

// Decodes every encoded leaf where its bytes lie, on the caller's thread: the engine
// starts no threads of its own. Leaves never overlap, so each decodes alone.
void decode_encoded_leaves(EntityWalk& walk) {
    for (const EncodedLeaf& leaf : walk.encoded) {
        std::string_view& body = walk.parts[leaf.part].body;
        char* const at = writable_part(walk.bytes, body).data();
        body = {at, leaf.is_base64 ? decode_base64_to(body, at) : decode_quoted_printable_to(body, at)};
    }
}

// A delimiter holding a line feed (possible only through a decoded boundary) can match
// across lines, so every candidate could cost the delimiter's length; the prefix-function
// search keeps that case linear.
std::vector<std::size_t> find_delimiters_across_lines(std::string_view body, std::string_view delimiter,
                                                      std::size_t limit) {
    std::vector<std::size_t> prefix(delimiter.size(), 0);
    for (std::size_t i = 1, k = 0; i < delimiter.size(); ++i) {
        while (k > 0 && delimiter[i] != delimiter[k]) k = prefix[k - 1];
        if (delimiter[i] == delimiter[k]) ++k;
        prefix[i] = k;
    }
    std::vector<std::size_t> found;
    std::size_t resume = 0;
    for (std::size_t i = 0, k = 0; i < body.size() && found.size() < limit; ++i) {
        while (k > 0 && body[i] != delimiter[k]) k = prefix[k - 1];
        if (body[i] == delimiter[k]) ++k;
        if (k < delimiter.size()) continue;
        const std::size_t start = i + 1 - delimiter.size();
        if (start >= resume && (start == 0 || body[start - 1] == '\n')) {
            found.push_back(start);
            resume = i + 1;
        }
        k = prefix[k - 1];
    }
    return found;
}

// Where `delimiter` starts at the start of `body` or right after a line feed; each
// search resumes after the delimiter just found. At most `limit` are found.
std::vector<std::size_t> find_delimiters(std::string_view body, std::string_view delimiter, std::size_t limit) {
    if (delimiter.find('\n') != std::string_view::npos) return find_delimiters_across_lines(body, delimiter, limit);
    // The search goes from one occurrence of the delimiter's first two bytes to the next,
    // rare in encoded data, rather than line by line; only a line start is compared, and
    // without a line feed in the delimiter a comparison stops at the end of that line.
    const std::string_view lead = delimiter.substr(0, 2);
    std::vector<std::size_t> found;
    for (std::size_t pos = body.find(lead); pos != std::string_view::npos && found.size() < limit;
         pos = body.find(lead, pos + 1)) {
        if (pos > 0 && body[pos - 1] != '\n') continue;
        if (body.compare(pos, delimiter.size(), delimiter) == 0) found.push_back(pos);
    }
    return found;
}

// `default_type` stands for a missing or unreadable Content-Type field.
void parse_body_part(std::string_view part, std::string_view default_type, EntityWalk& walk, unsigned depth) {
    // The rest of the delimiter line is no content, and the line break before the next
    // delimiter belongs to that delimiter (RFC 2046 section 5.1.1).
    const std::size_t line_feed = part.find('\n');
    part = line_feed == std::string_view::npos ? std::string_view() : part.substr(line_feed + 1);
    part = strip_one_line_break(part);
    const HeaderBlock block = parse_header_block(part, default_type);
    EntityFields fields{field_or(block.fields, "content-type", ""), default_type,
                        field_or(block.fields, "content-transfer-encoding", ""),
                        field_or(block.fields, "content-disposition", ""), std::nullopt};
    if (const auto id = block.fields.find("content-id"); id != block.fields.end()) {
        fields.content_id = std::string(trim_angle_brackets(id->second));
    }
    parse_mime_entity(std::move(fields), block.body, walk, depth);
}

void parse_multipart(std::string_view media_type, std::string_view content_type, std::string_view body,
                     EntityWalk& walk, unsigned depth) {
    if (depth >= kMaxMimeDepth) {
        walk.notes.emplace_back(kNestingNote);
        return;
    }
    const auto boundary = find_header_parameter(content_type, "boundary");
    if (!boundary) {
        add_unsplit_body(body, kNoBoundaryNote, walk);
        return;
    }
    const bool is_alternative = media_type == kAlternativeType;
    const std::string_view default_type = media_type == "multipart/digest" ? kAttachedMessageType : kPlainTextType;
    const std::string delimiter = "--" + *boundary;
    // One delimiter more than the parts still to read marks where the last of them ends.
    const std::vector<std::size_t> found = find_delimiters(body, delimiter, walk.body_parts_left + 1);
    // A boundary that names none of the body's lines would hide all that the sender wrote.
    if (found.empty() && !trim_white_space(body).empty()) {
        add_unsplit_body(body, kBoundaryNeverAppearsNote, walk);
        return;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::size_t start = found[i] + delimiter.size();
        const bool last = i + 1 == found.size();
        if (last && body.substr(start, 2) == "--") break;  // the closing delimiter; the epilogue is dropped
        if (walk.body_parts_left == 0) {
            // Enclosing multiparts stop here too; their notes would only repeat this one.
            if (walk.notes.empty() || walk.notes.back() != kTooManyPartsNote)
                walk.notes.emplace_back(kTooManyPartsNote);
            return;
        }
        --walk.body_parts_left;
        if (is_alternative) walk.alternatives.back().branch = i;
        const std::size_t end = last ? body.size() : found[i + 1];
        parse_body_part(body.substr(start, end - start), default_type, walk, depth + 1);
    }
}

// Appends the leaf parts of one entity at `depth`, in document order. An attached
// message ("message/rfc822") becomes one leaf, decoded from base64 or quoted-printable
// but not parsed.
void parse_mime_entity(EntityFields fields, std::string_view body, EntityWalk& walk, unsigned depth) {
    std::string media_type = leading_media_type(fields.content_type);
    // Its parameters, a charset among them, still count.
    if (media_type.empty()) media_type = fields.default_type;
    if (media_type.starts_with("multipart/")) {
        // Each alternative is told apart, nested ones too: within the branch a reader is
        // shown, a nested alternative is again one choice.
        const bool is_alternative = media_type == kAlternativeType;
        if (is_alternative) walk.alternatives.push_back({.alternative = walk.alternatives_found++, .branch = 0});
        parse_multipart(media_type, fields.content_type, body, walk, depth);
        if (is_alternative) walk.alternatives.pop_back();
        return;
    }
    const std::string encoding = leading_transfer_encoding(fields.transfer_encoding);
    if (media_type == kAttachedMessageType) {
        add_leaf(MimePart{media_type, {}, std::string(kAttachedMessageName), {}, "attachment", body}, encoding, walk);
        return;
    }
    MimePart leaf;
    leaf.content_type = media_type;
    if (auto charset = find_header_parameter(fields.content_type, "charset")) leaf.charset = ascii_lower(*charset);
    leaf.filename = find_header_parameter(fields.disposition, "filename");
    if (!leaf.filename) leaf.filename = find_header_parameter(fields.content_type, "name");
    leaf.content_id = std::move(fields.content_id);
    if (std::string disposition = first_segment(fields.disposition); !disposition.empty()) {
        leaf.disposition = std::move(disposition);
    }
    leaf.body = body;
    leaf.encoding = leaf_encoding(encoding);
    add_leaf(std::move(leaf), encoding, walk);
}

}  // namespace

std::string_view leaf_text(const MimePart& part) {
    return part.encoding == LeafEncoding::Identity ? strip_line_ends(part.body) : std::string_view(part.body);
}

MimeMessage parse_mime_message(std::span<char> bytes) {
    HeaderBlock block = parse_header_block(std::string_view(bytes.data(), bytes.size()), kPlainTextType);
    MimeMessage message;
    message.headers = std::move(block.fields);
    const EntityFields fields{field_or(message.headers, "content-type", ""), kPlainTextType,
                              field_or(message.headers, "content-transfer-encoding", ""),
                              field_or(message.headers, "content-disposition", ""), std::nullopt};
    EntityWalk walk{bytes, message.parts, message.notes, {}};
    parse_mime_entity(fields, block.body, walk, 0);
    decode_encoded_leaves(walk);
    return message;
}

}  // namespace brevane
