// An RFC 5322 message rendered into a section: header lines, body, images, attachments.
#include "render_eml.h"
#include "ascii.h"
#include "bytes.h"
#include "inline_image.h"
#include "mime.h"
#include "notes.h"
#include "utf8.h"

namespace brevane {
namespace {

constexpr std::string_view kPlainType = "text/plain";
constexpr std::string_view kHtmlType = "text/html";
constexpr std::string_view kAttachmentDisposition = "attachment";

bool is_disposed_attachment(const MimePart& part) { return part.disposition == kAttachmentDisposition; }

bool is_attachment(const MimePart& part) {
    const bool is_text = part.content_type == kPlainType || part.content_type == kHtmlType;
    return !is_text || is_disposed_attachment(part) || part.filename.has_value();
}

// The text a reader is shown of `parts`: the first text/plain part not disposed
// "attachment", else the first text/html part.
const MimePart* find_body_part(std::span<const MimePart> parts) {
    for (const MimePart& part : parts) {
        if (part.content_type == kPlainType && !is_disposed_attachment(part)) return &part;
    }
    for (const MimePart& part : parts) {
        if (part.content_type == kHtmlType) return &part;
    }
    return nullptr;
}

// A text part decoded under its charset (UTF-8 without one), HTML reduced to text.
std::string part_text(const MimePart& part, std::vector<std::string>& notes) {
    CharsetText decoded = decode_charset(leaf_text(part), part.charset.value_or("utf-8"));
    if (!decoded.recognised) {
        notes.push_back("charset " + part.charset.value_or("") + " not recognised; decoded as Latin-1");
    }
    return part.content_type == kPlainType ? std::move(decoded.text) : html_to_text(decoded.text);
}

// The text parts shown after the body, in document order: every non-empty one that is
// neither the body nor an attachment, where a multipart/alternative gives only the
// alternative the body rule picks in it, and nothing when it gave the body.
std::vector<const MimePart*> find_further_text_parts(std::span<const MimePart> parts, const MimePart* body) {
    std::vector<const MimePart*> found;
    for (std::size_t i = 0; i < parts.size();) {
        std::size_t end = i + 1;
        const auto group = parts[i].alternative_group;
        while (group && end < parts.size() && parts[end].alternative_group == group) ++end;
        const std::span<const MimePart> alternatives = parts.subspan(i, end - i);
        const bool gave_body = body >= alternatives.data() && body < alternatives.data() + alternatives.size();
        const MimePart* shown = gave_body ? nullptr : find_body_part(alternatives);
        // An empty part would add only a blank line.
        if (shown != nullptr && !is_attachment(*shown) && !leaf_text(*shown).empty()) found.push_back(shown);
        i = end;
    }
    return found;
}

void render_body(std::span<const MimePart> parts, MessageSection& section) {
    const MimePart* body = find_body_part(parts);
    if (body == nullptr) {
        section.body_source = kNoBodySource;
        return;
    }
    section.body = part_text(*body, section.notes);
    section.body_source = body->content_type == kPlainType ? kPlainBodySource : kHtmlBodySource;
    // A list footer or a part after an alternative group is text the sender wrote too.
    for (const MimePart* part : find_further_text_parts(parts, body)) {
        section.body += section.body.ends_with('\n') ? "\n" : "\n\n";
        section.body += part_text(*part, section.notes);
    }
}

std::string attachment_name(const MimePart& part, std::size_t position) {
    if (part.filename) return *part.filename;
    const std::string_view type = part.content_type;
    const std::size_t slash = type.rfind('/');
    return "part-" + to_decimal(position) + "." +
           std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
}

// A placed image borrows the attachment's data where the document holds it.
void render_attachment(const MimePart& part, PdfDocument& document, AttachmentData data, MessageSection& section) {
    std::string name = attachment_name(part, section.attachments.size() + 1);
    section.attachment_lines.push_back(name + " (" + part.content_type + ", " + to_decimal(part.body.size()) +
                                       " bytes)" + (part.content_id ? " [inline]" : ""));
    StreamData stream =
        data == AttachmentData::Borrowed ? StreamData(as_byte_span(part.body)) : StreamData(std::string(part.body));
    const std::uint64_t filespec = embed_attachment(document, name, part.content_type, std::move(stream));
    if (part.content_type == "image/png" || part.content_type == "image/jpeg") {
        if (auto image = prepare_inline_image(embedded_file_data(document, filespec))) {
            section.images.push_back(std::move(*image));
        } else {
            section.notes.push_back(name + std::string(kImageNotPlacedNote));
        }
    }
    section.attachments.push_back(EmbeddedFileRef{std::move(name), filespec});
}

std::string header_value(const HeaderMap& headers, const std::string& name) {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

}  // namespace

std::uint64_t count_unsupported_chars(std::string_view text) {
    std::uint64_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {  // ASCII is always renderable
            ++pos;
            continue;
        }
        if (!is_renderable_char(next_code_point(text, pos))) ++count;
    }
    return count;
}

std::vector<HeaderLine> build_header_lines(std::span<const HeaderPair> pairs) {
    std::vector<HeaderLine> lines;
    for (const HeaderPair& pair : pairs) {
        if (!pair.value.empty()) lines.push_back(HeaderLine{std::string(pair.label), std::string(pair.value)});
    }
    return lines;
}

MessageSection render_eml_message(std::span<char> bytes, PdfDocument& document, AttachmentData data) {
    MimeMessage message = parse_mime_message(bytes);
    MessageSection section;
    section.from = header_value(message.headers, "from");
    section.subject = header_value(message.headers, "subject");
    section.date = header_value(message.headers, "date");
    const std::string to = header_value(message.headers, "to");
    const std::string cc = header_value(message.headers, "cc");
    section.notes = std::move(message.notes);
    render_body(message.parts, section);
    for (const MimePart& part : message.parts) {
        if (is_attachment(part)) render_attachment(part, document, data, section);
    }
    const HeaderPair pairs[] = {
        {"From", section.from}, {"To", to}, {"Cc", cc}, {"Date", section.date}, {"Subject", section.subject},
    };
    section.header_lines = build_header_lines(pairs);
    for (const HeaderLine& line : section.header_lines)
        section.unsupported_chars += count_unsupported_chars(line.value);
    section.unsupported_chars += count_unsupported_chars(section.body);
    section.part_count = message.parts.size();
    count_repeated_notes(section.notes);
    return section;
}

}  // namespace brevane
