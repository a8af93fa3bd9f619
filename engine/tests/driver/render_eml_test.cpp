/*
 * Tests how render_eml_message turns a MIME message's bytes into a MessageSection and adds its
 * parts to a PdfDocument. Small builders compose the input. multipart wraps parts in a
 * multipart/mixed message with boundary b, and entity and alternative build nested groups that
 * open with their own Content-Type, so a group can serve as a part or as a whole message. render
 * keeps the rendered section together with its document. Table-driven cases then compare the
 * section's body, its source label, attachment lines, notes and counts; one test checks where
 * embedded bytes live, and the last ones check the header lines.
 */
#include "render_eml.h"
#include "mime.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace std::string_view_literals;

// The sv suffix keeps the zero bytes; built from a plain char pointer, the view would end at the
// first zero. Its 23 bytes appear in an expected attachment line.
constexpr std::string_view kJpeg =
    "\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x02\x00\x03\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00\xFF\xD9"sv;

// Each part follows a "--b" line and is followed by a newline. That newline belongs to the next
// delimiter, so the part's content ends exactly where written: "abc" is counted as 3 bytes.
std::string multipart(std::initializer_list<std::string_view> parts) {
    std::string message = "From: a@example.org\nSubject: s\nContent-Type: multipart/mixed; boundary=b\n\n";
    for (const auto part : parts) message += "--b\n" + std::string(part) + "\n";
    return message + "--b--\n";
}

// Pairs the section with the document its attachments and images were added to, so both can be
// checked together.
struct Rendered {
    MessageSection section;
    PdfDocument document;
};

// The document keeps copies, so it outlives the message's bytes.
Rendered render(std::string_view message) {
    // The document exists before rendering, because render_eml_message adds objects to it.
    Rendered out{{}, new_pdf_document()};
    // This local copy dies on return, which is why the attachment data is copied into the document
    // rather than borrowed.
    std::string bytes(message);
    out.section = render_eml_message(bytes, out.document, AttachmentData::Copied, SavedText::AsSent);
    return out;
}

// A "|" goes after every line, so no lines give "" and one line gives "line|", which is the form
// the expected strings use.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "|";
    return text;
}

TEST(RenderEmlMessage, BodyChoiceAttachmentsAndNotes) {
    const std::string jpeg_part = "Content-Type: image/jpeg\nContent-ID: <j@x>\n\n" + std::string(kJpeg);
    // images is the number of images placed on the page and parts is the section's part count. For
    // example, "body\r\n\r\n" renders as the body "body" while its embedded file keeps all 8
    // bytes. In part-N names, N is the position among attachments, not among parts: the GIF is the
    // second part but the first attachment, so it becomes part-1.gif.
    const struct {
        std::string message;
        std::string body_source, body, attachment_lines, notes;
        std::size_t images, parts;
        const char* why;
    } cases[] = {
        {"Content-Type: text/html\n\n<p>Hi <b>there</b></p>", std::string(kHtmlBodySource), "Hi there", "", "", 0, 1,
         "only HTML: the body, not an attachment"},
        {multipart({"Content-Type: text/plain\nContent-Disposition: attachment; filename=notes.txt\n\nabc"}),
         std::string(kNoBodySource), "", "notes.txt (text/plain, 3 bytes)|", "", 0, 1,
         "plain text disposed as attachment is not the body"},
        {multipart({"Content-Type: text/plain\nContent-Disposition: inline; filename=b.txt\n\nbody"}),
         std::string(kPlainBodySource), "body", "b.txt (text/plain, 4 bytes)|", "", 0, 1,
         "a named inline text part is body and attachment"},
        {multipart({"Content-Type: text/plain\nContent-Disposition: inline; filename=b.txt\n\nbody\r\n\r\n"}),
         std::string(kPlainBodySource), "body", "b.txt (text/plain, 8 bytes)|", "", 0, 1,
         "its page text loses the last line breaks, the embedded file keeps them"},
        {multipart({"Content-Type: text/plain\n\nt", "Content-Type: image/gif\n\nGIF89a",
                    "Content-Type: text/plain\n\nsecond"}),
         std::string(kPlainBodySource), "t\n\nsecond", "part-1.gif (image/gif, 6 bytes)|", "", 0, 3,
         "nameless GIF is part-1.gif and is never placed"},
        {multipart(
             {"Content-Type: application/pdf; name=a.pdf\n\n%PDF", "Content-Type: application/octet-stream\n\nxy"}),
         std::string(kNoBodySource), "",
         "a.pdf (application/pdf, 4 bytes)|part-2.octet-stream (application/octet-stream, 2 bytes)|", "", 0, 2,
         "nameless part numbered among attachments"},
        {multipart(
             {jpeg_part,
              "Content-Type: image/png\nContent-ID: <p@x>\nContent-Disposition: inline; filename=p.png\n\nnot a png"}),
         std::string(kNoBodySource), "",
         "part-1.jpeg (image/jpeg, 23 bytes) [inline]|p.png (image/png, 9 bytes) [inline]|",
         "p.png: image could not be placed inline (unsupported PNG type or malformed); embedded as a file only|", 1, 2,
         "[inline] follows the Content-ID, whether or not placed"},
        {"Content-Type: text/plain; charset=utf8\n\n\xC3\xA9", std::string(kPlainBodySource), "\xC3\xA9", "", "", 0, 1,
         "utf8 label"},
        {"Content-Type: text/plain; charset=KOI8-R\n\n\xE9", std::string(kPlainBodySource), "\xC3\xA9", "",
         "charset koi8-r not recognised; decoded as Latin-1|", 0, 1, "unknown label: Latin-1 and a note"},
        {"Content-Type: text/html; charset=x-unknown\n\n<p>\xE9</p>", std::string(kHtmlBodySource), "\xC3\xA9", "",
         "charset x-unknown not recognised; decoded as Latin-1|", 0, 1, "HTML body with an unknown label"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case renders afresh, so notes and attachments never carry over from one case to the
        // next.
        const auto [section, document] = render(c.message);
        EXPECT_EQ(section.body_source, c.body_source);
        EXPECT_EQ(section.body, c.body);
        EXPECT_EQ(joined(section.attachment_lines), c.attachment_lines);
        EXPECT_EQ(joined(section.notes), c.notes);
        EXPECT_EQ(section.images.size(), c.images);
        EXPECT_EQ(section.part_count, c.parts);
        // One embedded file for each attachment line, in every case, including those where an
        // image is also placed.
        EXPECT_EQ(section.attachments.size(), section.attachment_lines.size()) << "every attachment embedded";
    }
}

// Borrowed, an attachment is the decoded bytes where they lie in the message; copied, the
// same bytes held by the document.
TEST(RenderEmlMessage, AttachmentDataBorrowedOrCopied) {
    // The same message is rendered once in each mode, so the only difference is where the embedded
    // bytes live.
    for (const AttachmentData data : {AttachmentData::Borrowed, AttachmentData::Copied}) {
        // A mutable string, because in borrowed mode the document points into this buffer. The
        // attachment is base64, and its decoded content is compared with "%PDF".
        std::string bytes =
            multipart({"Content-Type: text/plain\n\nt", "Content-Type: application/pdf; name=a.pdf\n"
                                                        "Content-Transfer-Encoding: base64\n\nJVBE\nRg==\n"});
        PdfDocument document = new_pdf_document();
        const MessageSection section = render_eml_message(bytes, document, data, SavedText::AsSent);
        ASSERT_EQ(section.attachments.size(), 1u);
        // Reads the embedded bytes back through the filespec object that the section recorded for
        // the attachment.
        const auto embedded = embedded_file_data(document, section.attachments[0].filespec_object);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(embedded.data()), embedded.size()), "%PDF");
        // A pointer-range test on the message buffer. It must hold exactly when the data is
        // borrowed.
        const bool inside = embedded.data() >= reinterpret_cast<const std::uint8_t*>(bytes.data()) &&
                            embedded.data() < reinterpret_cast<const std::uint8_t*>(bytes.data() + bytes.size());
        EXPECT_EQ(inside, data == AttachmentData::Borrowed);
    }
}

// Nothing follows the closing delimiter, so when the group is nested with multipart, the newline
// added there comes right after it.
std::string entity(std::string_view type, std::string_view boundary, std::initializer_list<std::string_view> parts) {
    std::string group = "Content-Type: " + std::string(type) + "; boundary=" + std::string(boundary) + "\n\n";
    for (const auto part : parts) group += "--" + std::string(boundary) + "\n" + std::string(part) + "\n";
    return group + "--" + std::string(boundary) + "--";
}

std::string alternative(std::string_view boundary, std::initializer_list<std::string_view> parts) {
    return entity("multipart/alternative", boundary, parts);
}

// Every text part that is neither the body nor an attachment is shown with the body, in
// the order the sender wrote them, so no text the sender wrote is lost; of an alternative
// only the branch holding the chosen version is shown, and nothing twice.
TEST(RenderEmlMessage, TextPartsInDocumentOrder) {
    // plain and html are single versions for use in groups. The two parts of two_plain start with
    // a blank line, so they have no headers and are read as plain text.
    const std::string_view plain = "Content-Type: text/plain\n\nplain", html = "Content-Type: text/html\n\n<p>html</p>";
    const std::string two_plain = entity("multipart/mixed", "m", {"\none", "\ntwo"});
    // Kept as views so they compare directly with the section's body_source.
    const std::string_view plain_label = kPlainBodySource, html_label = kHtmlBodySource;
    // Notes are joined with joined(), so each expected note ends in "|". Texts are joined with one
    // blank line: "Hello" and "--\nList footer" give "Hello\n\n--\nList footer". A body that
    // already ends in "\n" gets a single "\n" more: "only\n" and "more" give "only\n\nmore". A
    // repeated note is said once with " (2 times)". The first part seen sets its place in the
    // list.
    const struct {
        std::string message;
        std::string_view body_source;
        std::string body, notes;
        const char* why;
    } cases[] = {
        {multipart(
             {"Content-Type: text/plain\n\nHello", "Content-Type: text/plain; charset=us-ascii\n\n--\nList footer"}),
         plain_label, "Hello\n\n--\nList footer", "", "a mailing-list footer of its own"},
        {multipart({"Content-Type: text/html\n\n<p>Main text</p>", "Content-Type: text/plain\n\n--\nList footer"}),
         plain_label, "Main text\n\n--\nList footer", "",
         "an HTML main text before a plain footer stays before it; the footer is still the body"},
        {multipart({"Content-Type: text/html; charset=koi8-r\n\nfirst", "Content-Type: text/plain; charset=x-b\n\nbody",
                    alternative("a", {html})}),
         plain_label, "first\n\nbody\n\nhtml",
         "charset koi8-r not recognised; decoded as Latin-1|charset x-b not recognised; decoded as Latin-1|",
         "text before and after the body, and its notes, in document order"},
        {multipart({"\none", "\ntwo", "Content-Type: text/html\n\n<b>three</b>"}), plain_label, "one\n\ntwo\n\nthree",
         "", "three text parts, headerless ones too; HTML as text"},
        {multipart({alternative("a", {plain, html}), "Content-Type: text/plain\n\nafter"}), plain_label,
         "plain\n\nafter", "", "the group gave the body: its HTML is not repeated"},
        {multipart({alternative("a", {html, plain})}), plain_label, "plain", "",
         "an ordinary alternative message shows its plain text only"},
        {multipart({"Content-Type: text/plain\n\nfirst", alternative("a", {html, plain}),
                    alternative("c", {"Content-Type: text/html\n\nsecond", "Content-Type: text/html\n\nthird"})}),
         plain_label, "first\n\nplain\n\nsecond", "", "a later group adds its plain version, else its first HTML one"},
        {alternative("a", {two_plain, html}), plain_label, "one\n\ntwo", "",
         "the chosen branch is shown whole, the other branch not at all"},
        {multipart({alternative("a", {html, two_plain}), "Content-Type: text/plain\n\nlast"}), plain_label,
         "one\n\ntwo\n\nlast", "", "a branch of several parts that is not first"},
        {alternative("a", {entity("multipart/mixed", "m", {alternative("n", {plain, html}), "\nfooter"}), html}),
         plain_label, "plain\n\nfooter", "", "an alternative within the chosen branch shows one version"},
        {alternative("a", {"Content-Type: text/plain\n\n", html}), html_label, "html", "",
         "an empty plain version does not hide the HTML one"},
        {alternative("a", {"Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nDQogCQ0KDQo=", html}),
         html_label, "html", "", "nor does one of line breaks and blanks"},
        {alternative("a", {"Content-Type: text/plain; charset=utf-8\n\n\xC2\xA0\x0C\xE2\x80\x83", html}), html_label,
         "html", "", "nor does one of other White_Space"},
        {alternative("a", {"Content-Type: text/plain; charset=windows-1252\n\n\xA0\n", html}), html_label, "html", "",
         "blank once decoded under its charset"},
        {alternative("a", {"Content-Type: text/html\n\n<div><br>&nbsp;</div>", "Content-Type: text/html\n\nlater"}),
         html_label, "later", "", "HTML that reduces to no text does not hide a later version"},
        {alternative("a", {"Content-Type: text/plain\n\n", "Content-Type: text/html\n\n \n"}), plain_label, "", "",
         "a blank version is chosen where no version holds text"},
        {multipart({alternative("a", {"Content-Type: text/plain\n\n", html}), "Content-Type: text/plain\n\nfooter"}),
         plain_label, "html\n\nfooter", "", "the footer after such an alternative is the body"},
        {multipart({"Content-Type: text/plain\n\n", "Content-Type: text/html\n\n<p>after</p>"}), plain_label, "after",
         "", "an empty body before further text adds no blank line"},
        {multipart(
             {"Content-Type: text/html\n\nbefore", "Content-Type: text/plain\n\n", "Content-Type: text/html\n\nafter"}),
         plain_label, "before\n\nafter", "", "nor between the texts around it"},
        {multipart({"Content-Type: text/plain\n\nbefore", "Content-Type: text/html\n\n<p></p>",
                    "Content-Type: text/plain\n\nafter"}),
         plain_label, "before\n\nafter", "", "nor does HTML that holds no text"},
        {multipart({"Content-Type: text/plain\n\nbefore", "Content-Type: text/plain; charset=utf-8\n\n\xC2\xA0\n\n\n",
                    "Content-Type: text/plain\n\nafter"}),
         plain_label, "before\n\nafter", "", "nor does a part of White_Space only"},
        {multipart({"Content-Type: text/plain\n\n \n\t\n", "Content-Type: text/plain\n\n\nafter\n\n"}), plain_label,
         "\nafter", "", "a body of White_Space only starts no page; the text's own blank lines stay"},
        {multipart({"Content-Transfer-Encoding: quoted-printable\n\nonly\n", "Content-Type: text/html\n\nmore"}),
         plain_label, "only\n\nmore", "", "a body ending in a line break gets one more"},
        {multipart({"Content-Type: text/plain\n\nt", "Content-Type: text/plain; name=n.txt\n\nnamed",
                    "Content-Type: text/html\nContent-Disposition: attachment\n\ndisposed",
                    "Content-Type: message/rfc822\n\nSubject: inner\n\ninner text"}),
         plain_label, "t", "", "attachments and attached messages stay attachments only"},
        {multipart({"Content-Type: text/plain\n\nintro",
                    "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: inner\n\ninner text\n--d--"}),
         plain_label, "intro", "", "a digest part without Content-Type is an attached message, not text"},
        {multipart({"Content-Type: text/plain\n\nt", "Content-Type: text/plain; charset=koi8-r\n\n"}), plain_label, "t",
         "", "an empty part adds nothing, not even its charset note"},
        {multipart({"Content-Type: text/plain; charset=koi8-r\n\na", "Content-Type: text/plain; charset=koi8-r\n\nb",
                    "Content-Type: multipart/mixed\n\nx", "Content-Type: multipart/mixed\n\ny"}),
         plain_label, "a\n\nb\n\nx\n\ny",
         std::string(kNoBoundaryNote) + " (2 times)|charset koi8-r not recognised; decoded as Latin-1 (2 times)|",
         "a repeated note is said once with its count, in order of first appearance"},
    };
    // Only the body choice, the body text and the notes are compared; attachments are left to the
    // test above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto [section, document] = render(c.message);
        EXPECT_EQ(section.body_source, c.body_source);
        EXPECT_EQ(section.body, c.body);
        EXPECT_EQ(joined(section.notes), c.notes);
    }
}

// Date comes after Subject in the input but before it in the lines, so the renderer fixes the
// order. The Q-encoded "_" in the subject stands for a space.
TEST(RenderEmlMessage, HeaderLinesAndUnsupportedCharacters) {
    const auto [section, document] =
        render("From: Ann <a@example.org>\nTo: b@example.org\nSubject: =?utf-8?q?_?=\nDate: Mon, 2 Jan 2006\n\n"
               "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x90\x8E\x80\xF0\x90\x8E\x80 \xC3\xA9");
    // The input has no Cc header, and the count shows that no empty line is made for it.
    ASSERT_EQ(section.header_lines.size(), 4u) << "no Cc line";
    EXPECT_EQ(section.header_lines[0].label, "From");
    EXPECT_EQ(section.header_lines[1].label, "To");
    EXPECT_EQ(section.header_lines[2].label, "Date");
    EXPECT_EQ(section.header_lines[3].label, "Subject");
    EXPECT_EQ(section.header_lines[3].value, " ") << "a blank subject still gives its line";
    EXPECT_EQ(section.from, "Ann <a@example.org>");
    EXPECT_EQ(section.unsupported_chars, 2u) << "two Ugaritic letters; Chinese and Latin are covered";
}

// The empty To is dropped, while the Cc of one space is kept and moves up to index 1.
TEST(BuildHeaderLines, DropsOnlyEmptyValues) {
    const HeaderPair pairs[] = {{"From", "a"}, {"To", ""}, {"Cc", " "}};
    const auto lines = build_header_lines(pairs);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].label, "Cc");
    EXPECT_EQ(lines[1].value, " ");
}

}  // namespace
}  // namespace brevane
