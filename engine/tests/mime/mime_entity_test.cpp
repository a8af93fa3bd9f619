/*
 * Checks parse_mime_message, which flattens a MIME message into its leaves in document order,
 * keeping each leaf's type, disposition, file name, content id, charset, decoded body and its
 * place in each multipart/alternative. It adds notes for structure it could not follow. The cases
 * cover how the type and transfer-encoding fields are read, how delimiter lines match, which line
 * breaks belong to a leaf rather than to its delimiter, digests and attached messages, and the
 * limits on depth and part count that keep hostile input bounded. leaf_text gives the text a page
 * shows for a leaf.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime.h"

namespace brevane {
namespace {

using namespace std::literals;

// One line per leaf: type, disposition, file name, content id, charset and body, so a
// whole tree compares in one expectation.
std::string describe(const MimeMessage& message) {
    // Absent optional fields print as "-". Each leaf line ends in a line feed after the body, so a
    // body that ends in a break shows a doubled one. Notes follow all the leaves.
    std::string out;
    for (const MimePart& part : message.parts) {
        out += part.content_type + "|" + part.disposition.value_or("-") + "|" + part.filename.value_or("-") + "|" +
               part.content_id.value_or("-") + "|" + part.charset.value_or("-") + "|" + std::string(part.body) + "\n";
    }
    for (const std::string& note : message.notes) out += "note: " + note + "\n";
    return out;
}

// Among the defaults these cases fix: with no usable type a leaf is text/plain, and inside a
// digest a part without a type of its own is message/rfc822. Such a part gets disposition
// attachment and the file name attached-message.eml, and its header block is kept as part of its
// body.
TEST(ParseMimeMessage, Trees) {
    const struct {
        std::string_view in;
        std::string out;
        std::string_view why;
    } cases[] = {
        {"just a line\nand another", "text/plain|-|-|-|-|just a line\nand another\n",
         "no header block: all of it is a text part"},
        {"Subject: x\n\nHello\r\n\r\n", "text/plain|-|-|-|-|Hello\r\n\r\n\n",
         "no Content-Type; a leaf keeps its line breaks"},
        {"Content-Type:\n\nx", "text/plain|-|-|-|-|x\n", "an empty Content-Type is the default type"},
        {"Content-Type: text; charset=ISO-8859-1; name=a.txt\n\nx", "text/plain|-|a.txt|-|iso-8859-1|x\n",
         "a type without a subtype is the default type and keeps its parameters"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/\n\nx\n--b\n"
         "Content-Type: te(x)t/plain\n\ny\n--b\nContent-Type: a/b/c\n\nz\n--b\nContent-Type: image/svg+xml\n\nw\n--b--",
         "text/plain|-|-|-|-|x\ntext/plain|-|-|-|-|y\ntext/plain|-|-|-|-|z\nimage/svg+xml|-|-|-|-|w\n",
         "type and subtype must each be a token"},
        {"Content-Type: (lead) Multipart/Mixed (a comment); boundary=b\n\n--b\nContent-Type: application/pdf "
         "name=r.pdf\n\nx\n--b\nContent-Type: text /(a\\) b) html (c); charset=UTF-8\n\ny\n--b--",
         "application/pdf|-|-|-|-|x\ntext/html|-|-|-|utf-8|y\n",
         "the leading type/subtype counts, blanks and comments around it skipped, what follows it ignored"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nHello\nthere\n--b--", "text/plain|-|-|-|-|Hello\nthere\n",
         "a body part without a header block keeps its text"},
        {"Content-Type: Multipart/Mixed; boundary=\"AB\"\r\n\r\npreamble\r\n--AB\r\nContent-Type: text/plain; "
         "charset=UTF-8\r\n\r\nHello\r\n--AB\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: "
         "quoted-printable\r\n\r\n<p>x=\r\ny</p>\r\n\r\n--AB--\r\nepilogue\r\n",
         "text/plain|-|-|-|utf-8|Hello\ntext/html|-|-|-|-|<p>xy</p>\r\n\n",
         "two parts; QP keeps its own last line break, not the delimiter's"},
        {"Content-Type: multipart/mixed; boundary=AB\n\n--ab\nx\n--AB\n\nin\n--AB--\n", "text/plain|-|-|-|-|in\n",
         "boundary matched with its case"},
        {"Content-Type: multipart/mixed\n\nraw\r\n",
         "text/plain|-|-|-|-|raw\r\n\nnote: "s + std::string(kNoBoundaryNote) + "\n",
         "no boundary: raw body kept and a note"},
        {"Content-Type: multipart/mixed; boundary=b\n\nno delimiter here\n",
         "text/plain|-|-|-|-|no delimiter here\n\nnote: "s + std::string(kBoundaryNeverAppearsNote) + "\n",
         "no delimiter: the body kept as text, and a note"},
        {"Content-Type: multipart/mixed; boundary=B_\n\n--B\nContent-Type: text/plain\n\nx\n--B--\n",
         "text/plain|-|-|-|-|--B\nContent-Type: text/plain\n\nx\n--B--\n\nnote: "s +
             std::string(kBoundaryNeverAppearsNote) + "\n",
         "a boundary that names other delimiter lines"},
        {"Content-Type: multipart/mixed; boundary=b\n\n \r\n\t\n", "", "a body of blanks: no parts, no note"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: multipart/related; boundary=r\n\nlost?\n"
         "--b--\n",
         "text/plain|-|-|-|-|lost?\nnote: "s + std::string(kBoundaryNeverAppearsNote) + "\n", "a nested multipart too"},
        {"Content-Type: multipart/digest; boundary=d\n\n--d\nContent-ID: <x>\nX Weird: 1\n\nFrom: a\n\nb\n--d\n"
         "X Stray: 1\n\nFrom: c\n\nd\n--d--",
         "message/rfc822|attachment|attached-message.eml|-|-|From: a\n\nb\n"
         "message/rfc822|attachment|attached-message.eml|-|-|From: c\n\nd\n",
         "a digest's parts read their header blocks as attached messages"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b", "text/plain|-|-|-|-|x\ntext/plain|-|-|-|-|\n",
         "a delimiter at the end without '--' gives one more, empty part"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b--\n\ny\n--b\n\nz\n--b--",
         "text/plain|-|-|-|-|x\ntext/plain|-|-|-|-|y\ntext/plain|-|-|-|-|z\n", "a closing delimiter that is not last"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b  padding\n\nx\n--bxyz\n\ny\n--b--",
         "text/plain|-|-|-|-|x\ntext/plain|-|-|-|-|y\n", "more text on the delimiter line is dropped"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\n\nFrom: not a header\n\nbody\n--b--",
         "text/plain|-|-|-|-|From: not a header\n\nbody\n", "a part without header fields keeps its content"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: application/octet-stream\n"
         "Content-Transfer-Encoding: binary\n\nab\r\n\r\n\n--b--",
         "application/octet-stream|-|-|-|-|ab\r\n\r\n\n", "binary keeps its bytes; only the delimiter's LF goes"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: quoted-printable\n\na=0D=0A\r\n--b--",
         "text/plain|-|-|-|-|a\r\n\n", "decoded QP line breaks stay"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: image/png; name=n.png\n"
         "Content-Transfer-Encoding: BASE64\nContent-ID: <part1.abc>\n"
         "Content-Disposition: Attachment; filename=report.pdf\n\nQUJD\n--b--",
         "image/png|attachment|report.pdf|part1.abc|-|ABC\n", "leaf fields; filename before name"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: image/png; name=n.png\n"
         "Content-Disposition: ;x=1\n\nx\n--b--",
         "image/png|-|n.png|-|-|x\n", "name as fallback; empty disposition absent"},
        {"Content-Type: MESSAGE/RFC822\nContent-Transfer-Encoding: base64\nContent-ID: <x>\n\nU3ViamVjdDogaQoKYm9keQo=\n",
         "message/rfc822|attachment|attached-message.eml|-|-|Subject: i\n\nbody\n\n",
         "an attached message in base64 is decoded, not parsed"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\nSubject: i\r\n\r\nbody\r\n\r\n--b--",
         "message/rfc822|attachment|attached-message.eml|-|-|Subject: i\r\n\r\nbody\r\n\n",
         "an attached message in 7bit stays exact"},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: base64\n\nQUJD\r\nREVG\n--b\n"
         "Content-Transfer-Encoding: quoted-printable\n\n=41=\n=42\n--b\nContent-Transfer-Encoding: base64\n\nR0hJ\n--b\n"
         "\nplain\n--b--\n",
         "text/plain|-|-|-|-|ABCDEF\ntext/plain|-|-|-|-|AB\ntext/plain|-|-|-|-|GHI\ntext/plain|-|-|-|-|plain\n",
         "leaves decoded where they lie leave their neighbours whole"},
        {"Content-ID: <top>\n\nx", "text/plain|-|-|-|-|x\n", "a top-level Content-ID is not passed on"},
        {"Content-Type: text/plain\nContent-Transfer-Encoding: binary\n\nx\r\n", "text/plain|-|-|-|-|x\r\n\n",
         "a binary message body is exact"},
        {"Content-Type: multipart/mixed; boundary=\"=?utf-8?Q?a=0A--a?=\"\n\n--a\n--a\n\nx\n--a\n--a--\n",
         "text/plain|-|-|-|-|x\n", "a boundary holding a line feed"},
        {"Content-Type: multipart/digest; boundary=d\n\n--d\nContent-Type: ; charset=utf-8\n\nSubject: i\n--d--",
         "message/rfc822|attachment|attached-message.eml|-|-|Subject: i\n",
         "an empty Content-Type in a digest is a message"},
        {"Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: i\n\nbody\n--d\nContent-Type: text/plain\n\nnote\n"
         "--d\nContent-Type: multipart/mixed; boundary=m\n\n--m\n\ninner\n--m--\n--d--\n",
         "message/rfc822|attachment|attached-message.eml|-|-|Subject: i\n\nbody\ntext/plain|-|-|-|-|note\n"
         "text/plain|-|-|-|-|inner\n",
         "a digest part without Content-Type is a message, one with its own keeps it, and within a nested "
         "multipart the default is text/plain again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The input is copied into a named, mutable string and passed as such, as every call in
        // this file does.
        std::string bytes(c.in);
        EXPECT_EQ(describe(parse_mime_message(bytes)), c.out);
    }
}

// Each level's header block names its own boundary and is followed by that boundary's opening
// line, so the next level is that part's header block. The leaf sits at the bottom and no closing
// lines are written. The trailing x keeps one boundary from being a prefix of another: with b1
// alone, a "--b10" line would count as a b1 delimiter, since text after a boundary on its line is
// dropped.
std::string nested(int levels, std::string_view leaf) {
    std::string message;
    for (int i = 0; i < levels; ++i)
        message +=
            "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "x\n\n--b" + std::to_string(i) + "x\n";
    message += leaf;
    return message;
}

// Identity-encoded leaves keep their last line breaks as bytes (an attachment is saved as
// sent) and drop them as page text; other encodings keep them either way.
TEST(ParseMimeMessage, LeafBytesAndText) {
    // body is the leaf's bytes and text is what leaf_text gives. With no encoding or an identity
    // one, the delimiter takes one last break from the bytes and leaf_text drops the remaining
    // trailing ones. Binary, quoted-printable and base64 keep every decoded break in both.
    const struct {
        std::string_view fields, content, body, text, why;
    } cases[] = {
        {"", "a\r\n\r\n", "a\r\n", "a", "no encoding: the delimiter takes one CRLF"},
        {"Content-Transfer-Encoding: 7bit\n", "a\n", "a", "a", "7bit: the only LF is the delimiter's"},
        {"Content-Transfer-Encoding: 8bit\n", "a\n\n\n", "a\n\n", "a", "8bit with two breaks of its own"},
        {"Content-Transfer-Encoding: x-uuencode\n", "a\r\n\n", "a\r\n", "a", "an unknown name is identity"},
        {"Content-Transfer-Encoding: binary\n", "a\n\n", "a\n", "a\n", "binary is content to the end"},
        {"Content-Transfer-Encoding: quoted-printable\n", "a\n\n", "a\n", "a\n", "decoded QP keeps its break"},
        {"Content-Transfer-Encoding: base64\n", "YQo=\n", "a\n", "a\n", "decoded base64 keeps its break"},
        {"Content-Type: message/rfc822\n", "S: i\n\nb\n\n", "S: i\n\nb\n", "S: i\n\nb\n",
         "an attached message is exact"},
        {"Content-Transfer-Encoding: BASE64 (data follows)\n", "YQo=\n", "a\n", "a\n",
         "an encoding in capitals before a comment"},
        {"Content-Transfer-Encoding: (old) Quoted-Printable\n", "a=\nb\n\n", "ab\n", "ab\n",
         "an encoding after a comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Wraps each case as the single part of a multipart. The content runs right up to "--b--",
        // so its last break is the one a delimiter may claim.
        std::string bytes = "Content-Type: multipart/mixed; boundary=b\n\n--b\n" + std::string(c.fields) + "\n" +
                            std::string(c.content) + "--b--\n";
        const MimeMessage message = parse_mime_message(bytes);
        ASSERT_EQ(message.parts.size(), 1u);
        EXPECT_EQ(message.parts[0].body, c.body);
        EXPECT_EQ(leaf_text(message.parts[0]), c.text);
    }
    // Here the whole body stays one text leaf, and leaf_text keeps its CRLF, unlike an identity
    // leaf.
    std::string raw = "Content-Type: multipart/mixed\n\nraw\r\n";
    const MimeMessage no_boundary = parse_mime_message(raw);
    ASSERT_EQ(no_boundary.parts.size(), 1u);
    EXPECT_EQ(leaf_text(no_boundary.parts[0]), "raw\r\n") << "the body of a multipart without boundary is not trimmed";
}

// Each leaf knows every multipart/alternative it lies in and which branch of each, so a
// reader can show one branch of each alternative and no more.
TEST(ParseMimeMessage, AlternativeBranches) {
    // Writes each part after its own delimiter line and ends with the closing line, so nested
    // calls build whole trees.
    const auto entity = [](std::string_view type, std::string_view boundary,
                           std::initializer_list<std::string_view> parts) {
        std::string text = "Content-Type: " + std::string(type) + "; boundary=" + std::string(boundary) + "\n\n";
        for (const auto part : parts) text += "--" + std::string(boundary) + "\n" + std::string(part) + "\n";
        return text + "--" + std::string(boundary) + "--\n";
    };
    const std::string plain = "Content-Type: text/plain\n\np", html = "Content-Type: text/html\n\nh";
    // Alternatives are numbered in order of first appearance across the message, and a branch is
    // its part's index within that alternative. Both leaves of the multipart/related branch are
    // therefore 0:1, and a nested alternative gets its own number after the outer one's branch.
    const struct {
        std::string message;
        std::string branches;  // per leaf: alternative:branch, outermost first
        std::string_view why;
    } cases[] = {
        {entity("multipart/mixed", "m", {plain, entity("multipart/alternative", "a", {plain, html}), plain}),
         "- 0:0 0:1 -", "only the leaves inside the alternative"},
        {entity("multipart/mixed", "m",
                {entity("multipart/alternative", "a", {plain, html}),
                 entity("multipart/alternative", "b", {plain, html})}),
         "0:0 0:1 1:0 1:1", "two alternatives side by side are told apart"},
        {entity("multipart/alternative", "a",
                {plain, entity("multipart/related", "r", {html, plain}),
                 entity("multipart/alternative", "b", {plain, html})}),
         "0:0 0:1 0:1 0:2,1:0 0:2,1:1", "a branch of several leaves; a nested alternative within a branch"},
        {entity("multipart/mixed", "m", {"Content-Type: multipart/alternative\n\nraw", plain}), "0:0 -",
         "the text leaf of an alternative without boundary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string bytes = c.message;
        std::string branches;
        // For each leaf, "-" means it lies in no alternative; otherwise it gets one
        // alternative:branch pair per enclosing alternative, separated by commas.
        for (const MimePart& part : parse_mime_message(bytes).parts) {
            if (!branches.empty()) branches += ' ';
            if (part.alternatives.empty()) branches += '-';
            for (std::size_t i = 0; i < part.alternatives.size(); ++i) {
                if (i > 0) branches += ',';
                branches += std::to_string(part.alternatives[i].alternative) + ":" +
                            std::to_string(part.alternatives[i].branch);
            }
        }
        EXPECT_EQ(branches, c.branches);
    }
}

TEST(ParseMimeMessage, NestingLimit) {
    // Sixteen levels are accepted: the innermost part has an empty header block and runs to the
    // end, so its body is "leaf" with no break.
    std::string sixteen_levels = nested(16, "\nleaf");
    const MimeMessage sixteen = parse_mime_message(sixteen_levels);
    ASSERT_EQ(sixteen.parts.size(), 1u);
    EXPECT_EQ(sixteen.parts[0].body, "leaf");
    EXPECT_TRUE(sixteen.notes.empty());

    // One level more yields no leaves at all and the single nesting note.
    std::string seventeen_levels = nested(17, "\nleaf");
    const MimeMessage seventeen = parse_mime_message(seventeen_levels);
    EXPECT_TRUE(seventeen.parts.empty());
    EXPECT_EQ(seventeen.notes, std::vector<std::string>{std::string(kNestingNote)});

    // Far deeper input still gives one note, not one per level.
    std::string deep_levels = nested(10'000, "\nleaf");
    const MimeMessage deep = parse_mime_message(deep_levels);
    EXPECT_TRUE(deep.parts.empty());
    EXPECT_EQ(deep.notes.size(), 1u);
}

// A message of little more than delimiter lines must not cost a record per line without
// end; the limit counts body parts at every depth, empty ones too.
TEST(ParseMimeMessage, BodyPartLimit) {
    // Each body part is "--b", an empty header block and "x", so every part is one leaf unless the
    // limit stops it.
    const auto flat = [](std::size_t parts, std::string_view closing) {
        std::string message = "Content-Type: multipart/mixed; boundary=b\n\n";
        for (std::size_t i = 0; i < parts; ++i) message += "--b\n\nx\n";
        return message + std::string(closing);
    };
    // The enclosing multipart's own part counts against kMaxMimeBodyParts, so its inner parts
    // leave one leaf fewer and the "y" part after them is lost. The note appears once although
    // both levels go past the limit.
    const struct {
        std::string message;
        std::size_t leaves;
        bool noted;
        std::string_view why;
    } cases[] = {
        {flat(kMaxMimeBodyParts, "--b--\n"), kMaxMimeBodyParts, false, "exactly the limit, closed"},
        {flat(kMaxMimeBodyParts, ""), kMaxMimeBodyParts, false, "exactly the limit, unclosed"},
        {flat(kMaxMimeBodyParts + 1, "--b--\n"), kMaxMimeBodyParts, true, "one part more"},
        {flat(200'000, ""), kMaxMimeBodyParts, true, "far more, unclosed"},
        {"Content-Type: multipart/mixed; boundary=o\n\n--o\n" + flat(kMaxMimeBodyParts, "--b--\n") +
             "--o\n\ny\n--o--\n",
         kMaxMimeBodyParts - 1, true, "the enclosing part counts too; the note stands once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string bytes = c.message;
        const MimeMessage message = parse_mime_message(bytes);
        EXPECT_EQ(message.parts.size(), c.leaves);
        EXPECT_EQ(message.notes,
                  c.noted ? std::vector<std::string>{std::string(kTooManyPartsNote)} : std::vector<std::string>{});
    }
}

// Standard base64 with "=" padding for a short last group. A CRLF follows every 19 groups (57
// bytes, 76 characters), and a final CRLF always ends the text.
std::string base64_lines(std::string_view data) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        // The first byte of a group always exists, because the loop runs only while i is below the
        // size.
        std::uint32_t chunk = std::uint32_t(std::uint8_t(data[i])) << 16;
        if (i + 1 < data.size()) chunk |= std::uint32_t(std::uint8_t(data[i + 1])) << 8;
        if (i + 2 < data.size()) chunk |= std::uint8_t(data[i + 2]);
        out += kAlphabet[chunk >> 18 & 63];
        out += kAlphabet[chunk >> 12 & 63];
        out += i + 1 < data.size() ? kAlphabet[chunk >> 6 & 63] : '=';
        out += i + 2 < data.size() ? kAlphabet[chunk & 63] : '=';
        if (i % 57 == 54) out += "\r\n";
    }
    return out + "\r\n";
}

// Large encoded leaves decoded in place each come out whole, beside small ones and
// identity-encoded ones.
TEST(ParseMimeMessage, ManyLargeEncodedLeaves) {
    std::vector<std::string> data;
    std::string message = "Content-Type: multipart/mixed; boundary=b\n\n";
    for (std::uint32_t i = 0; i < 6; ++i) {
        // Leaves alternate between 4 MiB plus i and 5 plus i bytes. For example 4,194,304 leaves
        // one byte over a multiple of 3 and 8 leaves two, so both kinds of padding occur.
        std::string bytes(i % 2 == 0 ? (4u << 20) + i : 5 + i, '\0');
        std::uint32_t state = i + 1;
        // A linear congruential step per byte, seeded with i + 1, keeping the top eight bits, so
        // each leaf holds its own spread of byte values.
        for (char& c : bytes) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
        message += "--b\nContent-Transfer-Encoding: base64\n\n" + base64_lines(bytes);
        data.push_back(std::move(bytes));
    }
    // "=3D" decodes to "=" and "=\r\n" is a soft break, so this leaf becomes "q=x". It is followed
    // by one identity leaf.
    message += "--b\nContent-Transfer-Encoding: quoted-printable\n\nq=3D=\r\nx\n--b\n\nplain\n--b--\n";
    const MimeMessage parsed = parse_mime_message(message);
    ASSERT_EQ(parsed.parts.size(), 8u);
    // Compares with == inside EXPECT_TRUE so that a failure does not print megabytes of data.
    for (std::size_t i = 0; i < data.size(); ++i) EXPECT_TRUE(parsed.parts[i].body == data[i]) << "leaf " << i;
    EXPECT_EQ(parsed.parts[6].body, "q=x");
    EXPECT_EQ(parsed.parts[7].body, "plain");
}

TEST(ParseMimeMessage, HeadersAreKept) {
    std::string bytes = "Subject: =?utf-8?Q?caf=C3=A9?=\nFrom: a@b\n\nx";
    const MimeMessage message = parse_mime_message(bytes);
    // Field names are lower-cased and encoded words decoded to UTF-8 before they are stored.
    EXPECT_EQ(message.headers, (HeaderMap{{"from", "a@b"}, {"subject", "caf\xC3\xA9"}}));
}

// Many lines that only start like a delimiter must not make the search quadratic.
TEST(ParseMimeMessage, HostileBodiesStayLinear) {
    // Every one of the 300 lines is "--" plus 99,999 of the boundary's 100,000 x, one byte short
    // of a delimiter. No line matches, and the whole body must come back as one text leaf.
    const std::string boundary(100'000, 'x');
    std::string body;
    for (int i = 0; i < 300; ++i) body += "--" + boundary.substr(0, 99'999) + "\n";
    std::string bytes = "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n" + body;
    const MimeMessage message = parse_mime_message(bytes);
    ASSERT_EQ(message.parts.size(), 1u);
    EXPECT_EQ(message.parts[0].body, body) << "no line is a delimiter: the body is kept as text";

    // The encoded word decodes the boundary into 20,000 copies of a line feed followed by "--".
    // The body's "--" lines can therefore line up with it, so a delimiter spans many lines at
    // once.
    std::string line_feeds = "Content-Type: multipart/mixed; boundary=\"=?utf-8?Q?";
    for (int i = 0; i < 20'000; ++i) line_feeds += "=0A--";
    line_feeds += "?=\"\n\n";
    for (int i = 0; i < 100'000; ++i) line_feeds += "--\n";
    // The delimiter matches at every 60,003rd byte: four delimiters, four empty parts.
    EXPECT_EQ(parse_mime_message(line_feeds).parts.size(), 4u);
}

}  // namespace
}  // namespace brevane
