// Outlook messages into sections: header values, attachment lines, attached messages
// depth first.
#include "inline_image.h"
#include "msg.h"
#include "render_msg.h"

#include <gtest/gtest.h>

#include <memory>

namespace brevane {
namespace {

// The smallest bytes prepare_inline_image takes for a baseline JPEG: 16 x 8, 3 components.
const std::vector<std::uint8_t> kTinyJpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00,
                                             0x08, 0x00, 0x10, 0x03, 0x00, 0x00, 0xFF, 0xD9};

// Copies the characters of text one for one into bytes, so an attachment's size in its line is the
// text's length: "not a png" gives 9 bytes and "standalone" 10.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Sets only name, MIME type and data. Every other field keeps its default, so the attachment has
// no content id, is not hidden and holds no embedded message.
MsgAttachment file_attachment(std::string name, std::string mime_type, std::vector<std::uint8_t> data) {
    MsgAttachment attachment;
    attachment.name = std::move(name);
    attachment.mime_type = std::move(mime_type);
    attachment.data = std::move(data);
    return attachment;
}

// An attached Outlook message: a file attachment of type application/vnd.ms-outlook whose data is
// the standalone .msg bytes, with the parsed message owned through embedded. Empty standalone
// bytes give the line for a failed extraction, as the lost.msg case shows.
MsgAttachment attached_message(std::string name, MsgDocument message, std::vector<std::uint8_t> standalone) {
    MsgAttachment attachment = file_attachment(std::move(name), "application/vnd.ms-outlook", std::move(standalone));
    attachment.embedded = std::make_unique<MsgDocument>(std::move(message));
    return attachment;
}

// Starts at depth 0 with an empty list. The renderer appends one section for the message and, as
// the tests below expect, one more for each attached message at any depth, in depth-first order.
std::vector<MessageSection> render(MsgDocument& message, PdfDocument& document) {
    std::vector<MessageSection> sections;
    render_msg_message(message, document, sections, 0);
    return sections;
}

// Returns the value of the first header line whose label matches exactly. A label that is not
// there yields "(absent)", which the expectation tables use for a missing line.
std::string header(const MessageSection& section, std::string_view label) {
    for (const HeaderLine& line : section.header_lines) {
        if (line.label == label) return line.value;
    }
    return "(absent)";
}

TEST(FormatRecipients, Cases) {
    // Each recipient is name, address and type. The cases ask for types 1, 2 and 4, so the type-3
    // recipient is never listed.
    const std::vector<MsgRecipient> recipients = {
        {"Ann", "ann@example.org", 1},
        {"", "bob@example.org", 1},
        {"carl@example.org", "carl@example.org", 1},
        {"Dee", "", 1},
        {"Eve", "eve@example.org", 2},
        {"Hidden", "h@example.org", 3},
    };
    const struct {
        std::uint8_t type;
        std::string_view joined, why;
    } cases[] = {
        {1, "Ann <ann@example.org>; bob@example.org; carl@example.org; Dee",
         "name and address, address only, name equal to address shown once, name only"},
        {2, "Eve <eve@example.org>", "only recipients of the asked type"},
        {4, "", "no recipient of that type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Entries are joined with "; ", and a type that no recipient has gives an empty string.
        EXPECT_EQ(join_recipients(recipients, c.type), c.joined);
    }
    // format_recipients keeps one entry per recipient of the type, here the four of type 1.
    EXPECT_EQ(format_recipients(recipients, 1).size(), 4u);
}

// Unlike a recipient, a sender whose name equals its address is shown as both name and address, as
// the second case expects. The sent date is used before the delivery date, and display_to is used
// before the recipient list.
TEST(RenderMsgMessage, HeaderValues) {
    const struct {
        std::string sender_name, sender_address, display_to;
        std::optional<std::string> sent, delivered;
        std::string from, to, date, why;
    } cases[] = {
        {"Ann", "", "", {}, {}, "Ann", "Bob <bob@example.org>", "(absent)", "name without address; To from recipients"},
        {"a@example.org", "a@example.org", "Bob", "2020-01-02 03:04 UTC", "2021-01-01 00:00 UTC",
         "a@example.org <a@example.org>", "Bob", "2020-01-02 03:04 UTC",
         "a sender whose name equals the address shows both; display_to wins; sent date first"},
        {"",
         "a@example.org",
         "",
         {},
         "2021-01-01 00:00 UTC",
         "a@example.org",
         "Bob <bob@example.org>",
         "2021-01-01 00:00 UTC",
         "address alone; only a delivery date"},
        {"", "", "", {}, {}, "(absent)", "Bob <bob@example.org>", "(absent)", "no sender at all: no From line"},
    };
    // Every case uses the same recipients, Bob of type 1 and Cy of type 2. To therefore falls back
    // to Bob unless display_to is set, and Cc is Cy in each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        MsgDocument message;
        message.sender_name = c.sender_name;
        message.sender_address = c.sender_address;
        message.display_to = c.display_to;
        message.sent_date = c.sent;
        message.delivery_date = c.delivered;
        message.recipients = {{"Bob", "bob@example.org", 1}, {"Cy", "cy@example.org", 2}};
        message.subject = "Hi";
        // A fresh document per case, so nothing one case adds to a document is seen by the next.
        PdfDocument document = new_pdf_document();
        const auto sections = render(message, document);
        // Without attachments the message gives exactly one section.
        ASSERT_EQ(sections.size(), 1u);
        const MessageSection& section = sections[0];
        EXPECT_EQ(header(section, "From"), c.from);
        EXPECT_EQ(header(section, "To"), c.to);
        EXPECT_EQ(header(section, "Cc"), "Cy <cy@example.org>");
        EXPECT_EQ(header(section, "Date"), c.date);
        // The section's own from and date fields are empty where no header line is written, and
        // otherwise hold the same text as the line.
        EXPECT_EQ(section.from, c.from == "(absent)" ? "" : c.from);
        EXPECT_EQ(section.date, c.date == "(absent)" ? "" : c.date);
        // In every case here Subject is the last header line. The first is From, or To when there
        // is no sender at all.
        EXPECT_EQ(section.header_lines.back().label, "Subject");
        EXPECT_EQ(section.header_lines.front().label, c.from == "(absent)" ? "To" : "From");
    }
}

// Six attachments, one for each kind of attachment line: a placeable JPEG, a hidden inline PNG
// whose data is not a PNG, a GIF, a file without data, and two attached messages, with and without
// standalone bytes.
TEST(RenderMsgMessage, AttachmentLinesAndEmbedding) {
    MsgDocument message;
    message.notes = {"reader note"};
    message.attachments.push_back(file_attachment("photo.jpg", "image/jpeg", kTinyJpeg));
    // The content id makes the line say [inline] and the hidden flag makes it say [hidden]. The
    // data cannot be placed as an image, so the renderer adds a note and embeds the file only.
    MsgAttachment hidden = file_attachment("logo.png", "image/png", bytes_of("not a png"));
    hidden.content_id = "logo@1";
    hidden.hidden = true;
    message.attachments.push_back(std::move(hidden));
    message.attachments.push_back(file_attachment("anim.gif", "image/gif", bytes_of("GIF89a")));
    // No data: the file is listed as reference-only and left out of the embedded attachments.
    message.attachments.push_back(file_attachment("ref.doc", "application/msword", {}));
    message.attachments.push_back(attached_message("ok.msg", MsgDocument{}, bytes_of("standalone")));
    // Empty standalone bytes: the line reports the failed extraction and no file is embedded, yet
    // the message is still rendered as a section.
    message.attachments.push_back(attached_message("lost.msg", MsgDocument{}, {}));

    PdfDocument document = new_pdf_document();
    const auto sections = render(message, document);
    // The top message, plus one section for each attached message.
    ASSERT_EQ(sections.size(), 3u);
    const MessageSection& top = sections[0];
    const std::vector<std::string> expected_lines = {
        "photo.jpg (image/jpeg, 16 bytes)",
        "logo.png (image/png, 9 bytes) [inline] [hidden]",
        "anim.gif (image/gif, 6 bytes)",
        "ref.doc (no data in the file \u2014 reference-only attachment, not embedded)",
        "ok.msg (application/vnd.ms-outlook, 10 bytes; standalone extracted .msg \u2014 rendered as the next section too)",
        "lost.msg (attached message \u2014 rendered as the next section; standalone .msg extraction failed)",
    };
    EXPECT_EQ(top.attachment_lines, expected_lines);
    // Embedded files keep attachment order, so the attached message with standalone bytes is
    // fourth, after the three image files.
    ASSERT_EQ(top.attachments.size(), 4u);  // neither the reference-only file nor the failed extraction
    EXPECT_EQ(top.attachments[3].name, "ok.msg");
    ASSERT_EQ(top.images.size(), 1u);  // the JPEG; the GIF is never placed, the PNG is refused
    EXPECT_EQ(top.images[0].width, 16u);
    EXPECT_EQ(top.images[0].height, 8u);
    // The message's own notes come first, then the notes the renderer raises.
    const std::vector<std::string> expected_notes = {
        "reader note",
        "logo.png: image could not be placed inline (unsupported PNG type or malformed); embedded as a file only",
    };
    EXPECT_EQ(top.notes, expected_notes);
    // part_count counts every attachment, including the two that are not embedded.
    EXPECT_EQ(top.part_count, 6u);
    // Both attached messages are rendered, the one whose extraction failed included.
    EXPECT_EQ(header(sections[1], "Attached message"),
              "level 1 \u2014 rendered inline; its attachments are embedded below");
    // Both attached messages lie one level down, so their lines are equal.
    EXPECT_EQ(header(sections[2], "Attached message"), header(sections[1], "Attached message"));
}

// The tree is top holding child, which holds grandchild, then a plain file and a second message.
// Sections must come out as top, child, grandchild, second, with each attached one marked with its
// depth below top.
TEST(RenderMsgMessage, AttachedMessagesDepthFirst) {
    const auto titled = [](std::string subject) {
        MsgDocument message;
        message.subject = std::move(subject);
        return message;
    };
    MsgDocument child = titled("child");
    child.attachments.push_back(attached_message("grandchild.msg", titled("grandchild"), bytes_of("g")));
    MsgDocument top = titled("top");
    top.attachments.push_back(attached_message("child.msg", std::move(child), bytes_of("c")));
    top.attachments.push_back(file_attachment("between.txt", "text/plain", bytes_of("x")));
    top.attachments.push_back(attached_message("second.msg", titled("second"), bytes_of("s")));

    PdfDocument document = new_pdf_document();
    const auto sections = render(top, document);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"top", "(absent)"},
        {"child", "level 1 \u2014 rendered inline; its attachments are embedded below"},
        {"grandchild", "level 2 \u2014 rendered inline; its attachments are embedded below"},
        {"second", "level 1 \u2014 rendered inline; its attachments are embedded below"},
    };
    ASSERT_EQ(sections.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(sections[i].subject, expected[i].first);
        EXPECT_EQ(header(sections[i], "Attached message"), expected[i].second);
        // The top section has no Attached message line, and every other section starts with one.
        if (i > 0) {
            EXPECT_EQ(sections[i].header_lines.front().label, "Attached message");
        }
    }
    // The top message's files are embedded before anything of its attached messages.
    EXPECT_LT(sections[0].attachments.back().filespec_object, sections[1].attachments.front().filespec_object);
}

TEST(RenderMsgMessage, UnsupportedCharsCountHeaderValuesAndBody) {
    MsgDocument message;
    // Each Thai letter counts once, here two in the subject.
    message.subject = "\u0E01\u0E02";          // Thai: in neither embedded font
    message.body = "caf\u00E9 \u4E2D \u0E03";  // Windows-1252, CJK (fallback font), Thai
    message.body_source = kBodyFromPlain;
    PdfDocument document = new_pdf_document();
    const auto sections = render(message, document);
    ASSERT_EQ(sections.size(), 1u);
    // Three characters are counted: the two Thai letters of the subject and the one in the body.
    // The é and the CJK character have a font and are not counted.
    EXPECT_EQ(sections[0].unsupported_chars, 3u);
    // A plain-text body source is reported under the name "body", and the body text itself is kept
    // unchanged.
    EXPECT_EQ(sections[0].body_source, "body");
    EXPECT_EQ(sections[0].body, message.body);
}

}  // namespace
}  // namespace brevane
