// An Outlook message and its attached messages rendered into sections of one document.
#include "render_msg.h"

#include "ascii.h"
#include "inline_image.h"
#include "msg.h"
#include "render_eml.h"

namespace brevane {
namespace {

constexpr std::string_view kAttachedMessageLabel = "Attached message";
// Matched against each recipient's type when a display string is empty; recipients of any other
// type appear in no header line.
constexpr std::uint8_t kToRecipient = 1;
constexpr std::uint8_t kCcRecipient = 2;

// For example, "Ann" with "a@x" gives "Ann <a@x>". A name equal to its address gives "a@x", and an
// empty address gives the display name alone, which may be empty.
std::string format_recipient(const MsgRecipient& recipient) {
    if (recipient.address.empty()) return recipient.display_name;
    if (recipient.display_name.empty() || recipient.display_name == recipient.address) return recipient.address;
    return recipient.display_name + " <" + recipient.address + ">";
}

// Unlike a recipient, a sender whose name equals its address still shows both.
std::string sender_text(const MsgDocument& message) {
    // For example, a name "a@x" with address "a@x" gives "a@x <a@x>".
    if (message.sender_address.empty()) return message.sender_name;
    if (message.sender_name.empty()) return message.sender_address;
    return message.sender_name + " <" + message.sender_address + ">";
}

// Takes the attachment's data over into the document.
std::string embed(PdfDocument& document, MsgAttachment& attachment, MessageSection& section) {
    // The line is built while the data is still here: the size must be read before the data moves
    // into the document. The closing parenthesis is left to the caller, which may add more inside
    // it.
    std::string line =
        attachment.name + " (" + attachment.mime_type + ", " + to_decimal(attachment.data.size()) + " bytes";
    const std::uint64_t filespec =
        embed_attachment(document, attachment.name, attachment.mime_type, std::move(attachment.data));
    section.attachments.push_back(EmbeddedFileRef{attachment.name, filespec});
    return line;
}

void render_attachment(MsgAttachment& attachment, PdfDocument& document, MessageSection& section) {
    // An attached message with no standalone bytes gets only its line. Nothing is embedded and it
    // adds no entry to `attachments`, yet it still becomes a section of its own.
    if (attachment.embedded && attachment.data.empty()) {
        section.attachment_lines.push_back(
            attachment.name +
            " (attached message \u2014 rendered as the next section; standalone .msg extraction failed)");
        return;
    }
    // An attached message with bytes is embedded as a file and is also rendered as a later section
    // by render_msg_message.
    if (attachment.embedded) {
        section.attachment_lines.push_back(embed(document, attachment, section) +
                                           "; standalone extracted .msg \u2014 rendered as the next section too)");
        return;
    }
    if (attachment.data.empty()) {
        section.attachment_lines.push_back(attachment.name +
                                           " (no data in the file \u2014 reference-only attachment, not embedded)");
        return;
    }
    std::string line = embed(document, attachment, section) + ")";
    // A placed image borrows the data that the document now holds.
    if (attachment.mime_type == "image/png" || attachment.mime_type == "image/jpeg") {
        // back() is the entry that embed just pushed, so the image reads the data the document now
        // holds.
        if (auto image =
                prepare_inline_image(embedded_file_data(document, section.attachments.back().filespec_object))) {
            section.images.push_back(std::move(*image));
        } else {
            section.notes.push_back(attachment.name + std::string(kImageNotPlacedNote));
        }
    }
    // The marks follow the closing parenthesis.
    if (attachment.content_id) line += " [inline]";
    if (attachment.hidden) line += " [hidden]";
    section.attachment_lines.push_back(std::move(line));
}

MessageSection render_section(MsgDocument& message, PdfDocument& document, std::uint64_t level) {
    MessageSection section;
    section.from = sender_text(message);
    section.subject = message.subject;
    // The sent date is used, else the delivery date, else an empty string; an empty date is
    // dropped by build_header_lines.
    section.date = message.sent_date.value_or(message.delivery_date.value_or(""));
    // The message's own display string wins; the recipient list is joined only when that string is
    // empty.
    const std::string to =
        message.display_to.empty() ? join_recipients(message.recipients, kToRecipient) : message.display_to;
    const std::string cc =
        message.display_cc.empty() ? join_recipients(message.recipients, kCcRecipient) : message.display_cc;
    const std::string attached =
        "level " + to_decimal(level) + " \u2014 rendered inline; its attachments are embedded below";
    // Only a nested section opens with this line, ahead of From.
    if (level > 0) section.header_lines.push_back(HeaderLine{std::string(kAttachedMessageLabel), attached});
    const HeaderPair pairs[] = {
        {"From", section.from}, {"To", to}, {"Cc", cc}, {"Date", section.date}, {"Subject", section.subject},
    };
    for (HeaderLine& line : build_header_lines(pairs)) section.header_lines.push_back(std::move(line));

    // Body and notes are copied, while render_attachment moves each attachment's data into the
    // document. That leaves the message's attachment data empty, though the nested messages stay
    // in place for the caller's walk.
    section.body = message.body;
    section.body_source = message.body_source;
    section.notes = message.notes;
    for (MsgAttachment& attachment : message.attachments) render_attachment(attachment, document, section);
    // Counts every attachment, whether embedded, reference-only or an attached message.
    section.part_count = message.attachments.size();
    for (const HeaderLine& line : section.header_lines)
        section.unsupported_chars += count_unsupported_chars(line.value);
    section.unsupported_chars += count_unsupported_chars(section.body);
    return section;
}

}  // namespace

std::vector<std::string> format_recipients(std::span<const MsgRecipient> recipients, std::uint8_t recipient_type) {
    std::vector<std::string> texts;
    for (const MsgRecipient& recipient : recipients) {
        if (recipient.recipient_type == recipient_type) texts.push_back(format_recipient(recipient));
    }
    return texts;
}

// For example, the texts "A" and "B <b@x>" give "A; B <b@x>"; no matching recipient gives an empty
// string.
std::string join_recipients(std::span<const MsgRecipient> recipients, std::uint8_t recipient_type) {
    const std::vector<std::string> texts = format_recipients(recipients, recipient_type);
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += "; ";
        joined += texts[i];
    }
    return joined;
}

void render_msg_message(MsgDocument& message, PdfDocument& document, std::vector<MessageSection>& sections,
                        std::uint64_t level) {
    // An explicit stack instead of recursion: depth-first pre-order, whatever the nesting.
    struct Pending {
        MsgDocument* message;
        std::uint64_t level;
    };
    // Each entry carries its own level, so a nested message sits one deeper than the message that
    // holds it.
    std::vector<Pending> pending{{&message, level}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        sections.push_back(render_section(*next.message, document, next.level));
        const auto& attachments = next.message->attachments;
        // Pushing in reverse pops the first attachment first. For example, a root holding M1 then
        // M2, with M1 holding M3, yields the sections root, M1, M3, M2.
        for (auto it = attachments.rbegin(); it != attachments.rend(); ++it) {
            if (it->embedded) pending.push_back({it->embedded.get(), next.level + 1});
        }
    }
}

}  // namespace brevane
