// Which text parts of a MIME message reach the page, and in which order, read back by
// poppler-utils; the parts of a digest as attached messages, read back by Python's email
// package.
#include "run_fixtures.h"

#include <gtest/gtest.h>

#include <regex>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::ScratchFolder;
using testing::StringReport;
using testing::tool_output;

// The type goes into Content-Type verbatim, so it may carry parameters such as the boundary. The
// body follows the blank line that ends the headers.
std::string message_of(std::string_view type, std::string_view body) {
    return "From: Ann <ann@example.org>\nSubject: Parts\nContent-Type: " + std::string(type) + "\n\n" +
           std::string(body);
}

// Converts one message and answers the path of its PDF, or an empty path.
fs::path convert_one(const fs::path& folder, const std::string& message) {
    // The input is always folder/in.eml and the output folder/out, so each call needs a folder of
    // its own.
    const fs::path input = testing::write_input(folder / "in.eml", message), out = folder / "out";
    StringReport report;
    if (!convert_emails(input.string(), out.string(), report)) return {};
    const auto pdfs = files_in(out);
    // No PDF or more than one both give an empty path, which the callers'
    // ASSERT_FALSE(pdf.empty()) turns into a failure.
    return pdfs.size() == 1 ? pdfs[0] : fs::path();
}

std::string page_text(const fs::path& pdf) {
    // A failed pdftotext run gives empty text, so the finds that follow fail as expectations
    // rather than stopping the test.
    return tool_output({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"}).value_or("");
}

// Each case checks three things: the shown phrases appear in the listed order, each of them
// exactly once, and the hidden phrases appear nowhere.
TEST(RenderEmlPages, TextPartsInTheSendersOrder) {
    ASSERT_TRUE(testing::tools_installed({"pdftotext"}));
    const struct {
        std::string type, body;
        std::vector<std::string_view> shown, hidden;  // shown: in this order
        const char* why;
    } cases[] = {
        {"multipart/mixed; boundary=b",
         "--b\nContent-Type: text/html\n\n<p>Main text of the post</p>\n"
         "--b\nContent-Type: text/plain\n\nList footer\n--b--\n",
         {"Main text of the post", "List footer"},
         {},
         "an HTML main text before its plain footer"},
        {"multipart/alternative; boundary=a",
         "--a\nContent-Type: multipart/mixed; boundary=m\n\n--m\n\nFirst plain part\n--m\n\nSecond plain part\n--m--\n"
         "--a\nContent-Type: text/html\n\n<p>HTML version</p>\n--a--\n",
         {"First plain part", "Second plain part"},
         {"HTML version"},
         "the chosen branch whole, the other not"},
        {"multipart/alternative; boundary=a",
         "--a\nContent-Type: text/plain\n\n\n\n--a\nContent-Type: text/html\n\n<p>Only in HTML</p>\n--a--\n",
         {"Only in HTML"},
         {},
         "an empty plain version does not hide the HTML one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ScratchFolder scratch("eml-pages");
        const fs::path pdf = convert_one(scratch.path(), message_of(c.type, c.body));
        ASSERT_FALSE(pdf.empty());
        const std::string text = page_text(pdf);
        // at moves past each phrase found, so the next phrase must start after it.
        std::size_t at = 0;
        for (const std::string_view words : c.shown) {
            const std::size_t found = text.find(words, at);
            EXPECT_NE(found, std::string::npos) << words << " in order in:\n" << text;
            // After a miss, at no longer marks a place in the text, so the order check stops
            // there.
            if (found == std::string::npos) break;
            // Searching again from one past the match catches a second copy anywhere later in the
            // text.
            EXPECT_EQ(text.find(words, found + 1), std::string::npos) << words << " shown twice";
            at = found + words.size();
        }
        for (const std::string_view words : c.hidden) EXPECT_EQ(text.find(words), std::string::npos) << words;
    }
}

// The top edge of the first word on the first page, as pdftotext places it.
std::optional<double> first_word_top(const fs::path& pdf, std::string_view word) {
    // -bbox prints one XML word element per word with its box, and -f 1 -l 1 limits the output to
    // the first page.
    const std::string boxes = tool_output({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf.string(), "-"}).value_or("");
    // Group 1 captures yMin and group 2 the word's text. The regex is static, so it is compiled
    // once.
    static const std::regex kWord(R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), kWord); it != std::sregex_iterator(); ++it) {
        // The first match in page order wins, so a later copy of the same word is ignored.
        if ((*it)[2].str() == word) return std::stod((*it)[1].str());
    }
    return std::nullopt;
}

// An empty body followed by more text starts the page text where a body would start: no
// blank line comes first.
TEST(RenderEmlPages, EmptyBodyAddsNoBlankLine) {
    ASSERT_TRUE(testing::tools_installed({"pdftotext"}));
    const ScratchFolder scratch("eml-empty-body");
    // Separate subfolders are needed because convert_one always writes in.eml and out in the
    // folder it is given.
    fs::create_directories(scratch.path() / "plain");
    fs::create_directories(scratch.path() / "parts");
    // The reference message holds the words as its only body. The other message has an empty plain
    // part before the HTML one. Equal tops mean the empty part pushed nothing down.
    const fs::path plain = convert_one(scratch.path() / "plain", message_of("text/plain", "Opening words\n"));
    const fs::path parts = convert_one(
        scratch.path() / "parts",
        message_of("multipart/mixed; boundary=b", "--b\nContent-Type: text/plain\n\n\n--b\nContent-Type: text/html\n\n"
                                                  "<p>Opening words</p>\n--b--\n"));
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(parts.empty());
    const auto expected = first_word_top(plain, "Opening"), found = first_word_top(parts, "Opening");
    ASSERT_TRUE(expected && found);
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the word must sit at the same
    // height.
    EXPECT_DOUBLE_EQ(*found, *expected);
}

// Each headerless part of a digest is an attached message: embedded whole, not shown as
// text, and read by Python as the message it is.
TEST(RenderEmlPages, DigestPartsAreAttachedMessages) {
    ASSERT_TRUE(testing::tools_installed({"pdftotext", "pdfdetach", "python3"}));
    const ScratchFolder scratch("eml-digest");
    // Kept whole, because the detached file must equal it byte for byte.
    const std::string inner = "Subject: Inner one\nFrom: c@example.org\n\nInner body\n";
    // The first part opens with a blank line and so has no headers of its own, while the second
    // declares text/plain. The "\n" before "--d" belongs to the boundary delimiter, so inner keeps
    // its own final line break.
    const fs::path pdf = convert_one(
        scratch.path(),
        message_of("multipart/digest; boundary=d", "--d\n\n" + inner +
                                                       "\n--d\n"
                                                       "Content-Type: text/plain\n\nKept as text\n--d--\n"));
    ASSERT_FALSE(pdf.empty());
    const std::string text = page_text(pdf);
    // "Inner" covers both the inner subject and its body, so neither may reach the page.
    EXPECT_EQ(text.find("Inner"), std::string::npos) << text;
    EXPECT_NE(text.find("Kept as text"), std::string::npos) << "a part with its own Content-Type keeps it";

    const fs::path saved = scratch.path() / "saved.eml";
    // -save 1 writes the first embedded file to the path named by -o.
    ASSERT_TRUE(tool_output({"pdfdetach", "-save", "1", "-o", saved.string(), pdf.string()}));
    EXPECT_EQ(testing::read_file(saved), inner);
    const auto subject = tool_output(
        {"python3", "-c",
         "import email, sys; sys.stdout.write(email.message_from_binary_file(open(sys.argv[1], 'rb'))['Subject'])",
         saved.string()});
    EXPECT_EQ(subject.value_or(""), "Inner one");
    const auto listed = tool_output({"pdfdetach", "-list", pdf.string()});
    ASSERT_TRUE(listed);
    // The listing must show exactly one embedded file, under the name the renderer gives attached
    // messages.
    EXPECT_NE(listed->find("1 embedded files\n1: attached-message.eml"), std::string::npos) << *listed;
}

}  // namespace
}  // namespace brevane
