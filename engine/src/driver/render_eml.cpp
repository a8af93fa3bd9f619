// An RFC 5322 message rendered into a section: header lines, body, images, attachments.
#include "render_eml.h"

#include <algorithm>
#include <optional>

#include "ascii.h"
#include "bytes.h"
#include "inline_image.h"
#include "mime.h"
#include "notes.h"
#include "utf8.h"
#include "white_space.h"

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

// What the body rule may pick.
bool is_plain_choice(const MimePart& part) { return part.content_type == kPlainType && !is_disposed_attachment(part); }

bool is_html_choice(const MimePart& part) { return part.content_type == kHtmlType; }

// A text part decoded under its charset (UTF-8 without one), HTML reduced to text.
std::string part_text(const MimePart& part, std::vector<std::string>& notes) {
    CharsetText decoded = decode_charset(leaf_text(part), part.charset.value_or("utf-8"));
    if (!decoded.recognised) {
        notes.push_back("charset " + part.charset.value_or("") + " not recognised; decoded as Latin-1");
    }
    return part.content_type == kPlainType ? std::move(decoded.text) : html_to_text(decoded.text);
}

// Nothing a reader would see: the text of `part` is White_Space only.
bool is_blank(const MimePart& part) {
    const std::string_view bytes = leaf_text(part);
    // Every charset read here keeps ASCII, so a graphic ASCII byte of plain text is text.
    if (part.content_type == kPlainType && std::ranges::any_of(bytes, is_ascii_graphic)) return false;
    std::vector<std::string> notes;  // raised again when the part is shown
    return trim_white_space(part_text(part, notes)).empty();
}

// The blankness of a message's parts, each decided once: deciding decodes and reduces the
// text, and a part is asked again by every alternative that encloses it.
struct BlankParts {
    std::span<const MimePart> parts;         // the message's, into which the lookups point
    std::vector<std::optional<bool>> known;  // by position in `parts`
};

bool is_blank(BlankParts& blank, const MimePart& part) {
    std::optional<bool>& known = blank.known[std::size_t(&part - blank.parts.data())];
    if (!known) known = is_blank(part);
    return *known;
}

// The body among the visible parts: the first text/plain part not disposed "attachment",
// else the first text/html part.
const MimePart* find_body_part(std::span<const MimePart* const> parts) {
    for (const MimePart* part : parts) {
        if (is_plain_choice(*part)) return part;
    }
    for (const MimePart* part : parts) {
        if (is_html_choice(*part)) return part;
    }
    return nullptr;
}

// The version of one alternative a reader is shown, by the body rule; a blank part only
// when no other part of the alternative holds text, so a plain version of white space
// does not hide the HTML one.
const MimePart* choose_alternative(std::span<const MimePart> alternative, BlankParts& blank) {
    const auto first = [&](auto&& is_chosen) -> const MimePart* {
        const auto found = std::find_if(alternative.begin(), alternative.end(), is_chosen);
        return found == alternative.end() ? nullptr : &*found;
    };
    const MimePart* chosen =
        first([&](const MimePart& part) { return is_plain_choice(part) && !is_blank(blank, part); });
    if (chosen == nullptr)
        chosen = first([&](const MimePart& part) { return is_html_choice(part) && !is_blank(blank, part); });
    if (chosen == nullptr) chosen = first(is_plain_choice);
    return chosen != nullptr ? chosen : first(is_html_choice);
}

// Where the run of `parts` starting at `first` ends: the parts that lie in the same
// alternative, or in the same branch of it, at `level`.
std::size_t end_of_run(std::span<const MimePart> parts, std::size_t first, std::size_t level, bool same_branch) {
    const AlternativeBranch& at = parts[first].alternatives[level];
    std::size_t end = first + 1;
    while (end < parts.size() && parts[end].alternatives.size() > level &&
           parts[end].alternatives[level].alternative == at.alternative &&
           (!same_branch || parts[end].alternatives[level].branch == at.branch))
        ++end;
    return end;
}

// Appends the parts of `parts` a reader is shown, in document order: of each alternative
// at `level` only the branch that holds its chosen version, whole, with its own
// alternatives chosen in turn (as deep as the parser lets them nest).
void collect_visible_parts(std::span<const MimePart> parts, std::size_t level, BlankParts& blank,
                           std::vector<const MimePart*>& visible) {
    for (std::size_t i = 0; i < parts.size();) {
        if (parts[i].alternatives.size() <= level) {
            visible.push_back(&parts[i++]);
            continue;
        }
        const std::size_t end = end_of_run(parts, i, level, false);
        // An alternative without a text part shows nothing; its leaves are attachments.
        const MimePart* chosen = choose_alternative(parts.subspan(i, end - i), blank);
        const std::size_t chosen_at = chosen == nullptr ? end : std::size_t(chosen - parts.data());
        for (std::size_t branch = i; branch < end;) {
            const std::size_t branch_end = end_of_run(parts, branch, level, true);
            if (chosen_at >= branch && chosen_at < branch_end) {
                collect_visible_parts(parts.subspan(branch, branch_end - branch), level + 1, blank, visible);
            }
            branch = branch_end;
        }
        i = end;
    }
}

// The page text: the body and every other visible text part that is neither an attachment
// nor empty, in the order the sender wrote them, each after a blank line. A list footer or
// a part outside an alternative is text the sender wrote too.
void render_body(std::span<const MimePart> parts, MessageSection& section) {
    std::vector<const MimePart*> visible;
    BlankParts blank{parts, std::vector<std::optional<bool>>(parts.size())};
    collect_visible_parts(parts, 0, blank, visible);
    const MimePart* body = find_body_part(visible);
    if (body == nullptr) {
        section.body_source = kNoBodySource;
        return;
    }
    section.body_source = body->content_type == kPlainType ? kPlainBodySource : kHtmlBodySource;
    for (const MimePart* part : visible) {
        // A part without text would add only blank lines; a body without text adds nothing
        // but its note.
        if (part != body && (is_attachment(*part) || leaf_text(*part).empty())) continue;
        const std::string text = part_text(*part, section.notes);
        if (trim_white_space(text).empty()) continue;
        if (!section.body.empty()) section.body += section.body.ends_with('\n') ? "\n" : "\n\n";
        section.body += text;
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

// Saving as UTF-16 turned the characters of every part it could read into text, now
// UTF-8; base64 and quoted-printable hid the sender's bytes from it.
void read_saved_text_as_utf8(std::vector<MimePart>& parts) {
    for (MimePart& part : parts) {
        if (part.encoding != LeafEncoding::Decoded) part.charset = "utf-8";
    }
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

MessageSection render_eml_message(std::span<char> bytes, PdfDocument& document, AttachmentData data, SavedText saved) {
    MimeMessage message = parse_mime_message(bytes);
    if (saved == SavedText::FromUtf16) read_saved_text_as_utf8(message.parts);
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
