// An Outlook file into one document: the message, its attached messages as further
// sections.
#include "render_outlook.h"

#include "msg.h"
#include "render_msg.h"

namespace brevane {

std::expected<OutlookFile, std::string> render_outlook_file(std::span<const std::uint8_t> bytes,
                                                            PdfDocument& document) {
    auto message = open_msg(bytes);
    if (!message) return std::unexpected(std::move(message.error()));
    OutlookFile file;
    file.message_class = message->message_class;
    file.recipients = message->recipients.size();
    render_msg_message(*message, document, file.sections, 0);
    // What the document did not take over (attached messages parsed for their sections)
    // goes before the layout.
    *message = MsgDocument{};
    for (MessageSection& section : file.sections) lay_out_section(document, section);
    return file;
}

std::uint64_t unsupported_chars(const OutlookFile& file) {
    std::uint64_t total = 0;
    for (const MessageSection& section : file.sections) total += section.unsupported_chars;
    return total;
}

}  // namespace brevane
