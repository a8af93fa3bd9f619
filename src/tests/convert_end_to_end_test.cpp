// The real program converting real files: report lines, names, exit codes, and every
// PDF checked by independent readers (qpdf, pdftotext, pdfdetach, Python's email).
#include "program_runner.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "msg_fixture.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::run_brevane;
using testing::run_tool;
using testing::tool_output;
using testing::without_timing;

// Only this exact spelling selects the rescue mode, and each run below passes it first.
const std::string kFlag = "--rescue-run";

// Path-ordered contents of every regular file below `dir`, so two snapshots compare equal only
// when the same files hold the same bytes.
std::map<fs::path, std::string> snapshot(const fs::path& dir) {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files[entry.path()] = testing::read_file(entry.path());
    }
    return files;
}

::testing::AssertionResult has_pdf_tools() { return testing::tools_installed({"qpdf", "pdftotext", "pdfdetach"}); }

void expect_valid_pdf(const fs::path& pdf) {
    EXPECT_EQ(run_tool({"qpdf", "--check", pdf.string()}).exit_code, 0) << pdf;  // our own images are sound
}

std::string pdf_text(const fs::path& pdf) {
    // A failed run of pdftotext gives the empty string, so the callers' searches fail instead of
    // stopping the test.
    return tool_output({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"}).value_or("");
}

// The contents of the files embedded in a PDF, as pdfdetach saves them.
std::multiset<std::string> detached(const fs::path& pdf, const fs::path& scratch) {
    // The folder is emptied first so that files saved from an earlier PDF are not counted again.
    // Names are dropped, and the multiset keeps two attachments with equal bytes apart.
    const fs::path dir = scratch / "detached";
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_TRUE(tool_output({"pdfdetach", "-saveall", pdf.string()}, {.directory = dir}));
    std::multiset<std::string> contents;
    for (const auto& [path, bytes] : snapshot(dir)) contents.insert(bytes);
    return contents;
}

// Every leaf part's decoded bytes, read by Python's email package.
std::multiset<std::string> leaf_payloads(const fs::path& eml, const fs::path& scratch) {
    const fs::path dir = scratch / "leaves";
    fs::remove_all(dir);
    // The helper script writes one file per leaf part into `dir`, which is cleared first for the
    // same reason as in detached.
    EXPECT_TRUE(tool_output({"/usr/bin/python3", (testing::source_dir() / "engine/tests/leaf_payloads.py").string(),
                             eml.string(), dir.string()}));
    std::multiset<std::string> contents;
    for (const auto& [path, bytes] : snapshot(dir)) contents.insert(bytes);
    return contents;
}

// Converts a read-only copy of the examples folder, then checks every report line, the SUMMARY,
// that the inputs are unchanged, some page text, and that embedded attachments match Python's
// decoded leaves.
TEST(ConvertEndToEnd, ExamplesFromAReadOnlyFolder) {
    ASSERT_TRUE(has_pdf_tools());
    const testing::ScratchFolder scratch("examples");
    const fs::path in = scratch.path() / "in", out = scratch.path() / "out";
    fs::copy(testing::source_dir() / "examples", in);
    // Every copied file becomes read-only and the folder readable and searchable only, so any
    // write into the inputs fails.
    for (const auto& entry : fs::directory_iterator(in)) fs::permissions(entry.path(), fs::perms::owner_read);
    fs::permissions(in, fs::perms::owner_read | fs::perms::owner_exec);
    // Taken before the run and compared after it.
    const auto before = snapshot(in);

    const auto run = run_brevane({kFlag, in.string(), out.string()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    // For each report line: its start, the PDF name (empty for the mailbox's header line, which is
    // matched whole), and the rest with the character count written as C.
    const struct {
        std::string start, file, rest;
    } expected[] = {
        {"attachments.eml: -> ", "accounts@supplier.example - Invoice 2026-031 and price list - Mon_ 16 Mar 2026.pdf",
         "body from text/plain (C chars) | parts 4 | images inline 0 | attachments embedded 3 | unsupported chars 0"},
        {"choir-list.mbox: mbox with 3 message(s)", "", ""},
        {"choir-list.mbox #1: -> ", "Lena Fischer - Choir rehearsal moved - Mon_ 2 Mar 2026.pdf",
         "body from text/plain (C chars) | parts 1 | images inline 0 | attachments embedded 0 | unsupported chars 0"},
        {"choir-list.mbox #2: -> ", "Tom Reyes - Re_ Choir rehearsal moved - Mon_ 2 Mar 2026.pdf",
         "body from text/plain (C chars) | parts 1 | images inline 0 | attachments embedded 0 | unsupported chars 0"},
        {"choir-list.mbox #3: -> ", "Lena Fischer - Re_ Choir rehearsal moved - Tue_ 3 Mar 2026.pdf",
         "body from text/plain (C chars) | parts 1 | images inline 0 | attachments embedded 0 | unsupported chars 0"},
        {"html-newsletter.eml: -> ", "Garden Club - Spring newsletter_ seed swap _ pruning day - Sat_ 14 Mar 2026.pdf",
         "body from text/html (rendered as text; layout not kept) (C chars) | parts 1 | images inline 0 | "
         "attachments embedded 0 | unsupported chars 0"},
        {"inline-images.eml: -> ", "Paul Okafor - Photos from the weekend - Sun_ 22 Mar 2026.pdf",
         "body from text/html (rendered as text; layout not kept) (C chars) | parts 3 | images inline 2 | "
         "attachments embedded 2 | unsupported chars 0"},
        {"non-latin.eml: -> ",
         "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7 \xCE\xA0\xCE\xB1\xCF\x80\xCE\xB1\xCE\xB4\xCE\xBF\xCF\x80\xCE\xBF"
         "\xCF\x8D\xCE\xBB\xCE\xBF\xCF\x85 - \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 _ \xE4\xBD\xA0\xE5\xA5"
         "\xBD _ \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 - Wed_ 25 Mar 2026.pdf",
         "body from text/plain (C chars) | parts 1 | images inline 0 | attachments embedded 0 | unsupported chars 0"},
        {"plain.eml: -> ", "Marta Kowal - Minutes of the planning meeting - Tue_ 03 Mar 2026.pdf",
         "body from text/plain (C chars) | parts 1 | images inline 0 | attachments embedded 0 | unsupported chars 0"},
    };
    const auto lines = lines_of(run.out);
    // One line per expected row, plus the SUMMARY.
    ASSERT_EQ(lines.size(), std::size(expected) + 1) << run.out;
    // Captures the PDF's byte count, the text between, and the body's character count.
    const std::regex sizes(R"( \(([0-9]+) bytes\) \| (.*) \(([0-9]+) chars\))");
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.start);
        if (e.file.empty()) {
            EXPECT_EQ(lines[i], e.start);
            continue;
        }
        ASSERT_TRUE(lines[i].starts_with(e.start + e.file)) << lines[i];
        // What follows the PDF name, for example " (2345 bytes) | body from text/plain (120 chars)
        // | parts 1 | ...".
        const std::string rest = lines[i].substr(e.start.size() + e.file.size());
        std::smatch match;
        ASSERT_TRUE(std::regex_search(rest, match, sizes)) << rest;
        // Only the first match is replaced, so the example above becomes " | body from text/plain
        // (C chars) | parts 1 | ...", which must equal the row's rest.
        EXPECT_EQ(std::regex_replace(rest, sizes, " | $2 (C chars)", std::regex_constants::format_first_only),
                  " | " + e.rest);
        // The byte count in the report must equal the PDF's size on disk.
        EXPECT_EQ(std::stoull(match[1]), fs::file_size(out / e.file));
        total += std::stoull(match[1]);
        expect_valid_pdf(out / e.file);
    }
    // Six input files hold eight messages, three of them in the mailbox. The byte total is the sum
    // of the sizes read above.
    EXPECT_EQ(without_timing(lines.back()),
              "SUMMARY: 6 input file(s), 6 read, 0 failed, 8 message(s) -> " + std::to_string(total) +
                  " PDF byte(s) in T s (R msg/s); messages with unsupported characters: 0 (0 chars in total, each "
                  "printed as '?')");
    EXPECT_EQ(snapshot(in), before) << "inputs unchanged";

    // Row 8 is plain.eml, row 5 the HTML newsletter and row 7 the non-Latin message.
    const std::string plain = pdf_text(out / expected[8].file);
    EXPECT_NE(plain.find("From: Marta Kowal <marta.kowal@example.org>"), std::string::npos) << plain;
    EXPECT_NE(plain.find("here are the minutes of this morning"), std::string::npos) << plain;
    EXPECT_NE(pdf_text(out / expected[5].file).find("seed swap"), std::string::npos);
    EXPECT_NE(pdf_text(out / expected[7].file).find("\xE4\xB8\xAD\xE6\x96\x87"), std::string::npos) << "CJK text";

    // Rows 0 and 6 are the two messages with attachments.
    for (const std::size_t i : {0u, 6u}) {
        SCOPED_TRACE(expected[i].file);
        const auto embedded = detached(out / expected[i].file, scratch.path());
        const auto leaves =
            leaf_payloads(in / expected[i].start.substr(0, expected[i].start.find(':')), scratch.path());
        // Three and two match these rows' "attachments embedded" counts.
        EXPECT_EQ(embedded.size(), i == 0 ? 3u : 2u);
        // Each embedded file must be, byte for byte, one of the leaves Python decodes.
        for (const auto& bytes : embedded) EXPECT_TRUE(leaves.contains(bytes)) << "attachment bytes differ";
    }
    // Gives the owner write permission back on the input folder so its entries can be removed
    // afterwards.
    fs::permissions(in, fs::perms::owner_all);
}

// Python's reading of every named leaf: "name hex-of-decoded-bytes" lines.
constexpr std::string_view kNamedPayloads = R"PY(
import email, email.policy, sys
message = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.compat32)
for part in message.walk():
    if part.get_filename():
        print(part.get_filename(), (part.get_payload(decode=True) or b'').hex())
)PY";

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Two lowercase digits per byte, high half first, the form Python's bytes.hex() prints: a
        // line feed becomes "0a".
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// An attachment in an identity encoding is saved with every byte it was sent with (only
// the delimiter's own line break goes), as Python's email package decodes it, and the
// attachment list counts those bytes.
TEST(ConvertEndToEnd, AttachmentsKeepTheirLastLineBreaks) {
    const testing::ScratchFolder scratch("identity-leaves");
    const fs::path eml = scratch.path() / "leaves.eml", out = scratch.path() / "out";
    std::string message = "From: a@example.org\r\nSubject: leaves\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                          "--b\r\nContent-Type: text/plain\r\n\r\nbody text\r\n\r\n\r\n";
    // Four encodings times three line-break counts give 12 attachments, named like "7bit-0.bin",
    // or "none-2.bin" where no encoding field is written.
    for (const std::string_view encoding : {"7bit", "8bit", "", "x-unknown"}) {
        for (const int breaks : {0, 1, 2}) {
            // CRLF and LF alike: the delimiter takes one of either.
            const std::string line_break = breaks == 1 ? "\n" : "\r\n";
            // The part's body is "signed", a line break, "last line" and then breaks + 1 line
            // breaks, the last of which belongs to the next delimiter. With breaks = 2, "last
            // line\r\n\r\n\r\n--b" leaves the attachment ending in "last line\r\n\r\n".
            message += "--b" + line_break +
                       "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                       "filename=\"" +
                       (encoding.empty() ? "none" : std::string(encoding)) + "-" + std::to_string(breaks) +
                       ".bin\"\r\n" +
                       (encoding.empty() ? "" : "Content-Transfer-Encoding: " + std::string(encoding) + "\r\n") +
                       "\r\nsigned\r\nlast line";
            for (int i = 0; i <= breaks; ++i) message += line_break;
        }
    }
    // The closing delimiter follows the last attachment's extra line break.
    std::ofstream(eml, std::ios::binary) << message << "--b--\r\n";
    ASSERT_EQ(run_brevane({kFlag, eml.string(), out.string()}).exit_code, 0);
    // The message has no display name and no Date field, so the PDF is named after the address and
    // subject with an empty date.
    const fs::path pdf = out / "a@example.org - leaves -.pdf";
    expect_valid_pdf(pdf);

    // Python's reading is the reference for which bytes each attachment holds.
    const auto python = tool_output({"python3", "-c", std::string(kNamedPayloads), eml.string()});
    ASSERT_TRUE(python);
    const auto expected = lines_of(*python);
    // Python finds each of the 12 named leaves.
    ASSERT_EQ(expected.size(), 12u) << *python;
    const fs::path dir = scratch.path() / "detached";
    fs::create_directories(dir);
    ASSERT_TRUE(tool_output({"pdfdetach", "-saveall", pdf.string()}, {.directory = dir}));
    const std::string page = pdf_text(pdf);
    for (const std::string& line : expected) {
        // Each Python line is the file name, one space, then the decoded bytes in hex.
        const std::string name = line.substr(0, line.find(' ')), bytes_hex = line.substr(line.find(' ') + 1);
        SCOPED_TRACE(name);
        EXPECT_EQ(hex(testing::read_file(dir / name)), bytes_hex);
        // The page lists each attachment with its type and its size in bytes, which is half the
        // hex length.
        EXPECT_NE(page.find(name + " (application/octet-stream, " + std::to_string(bytes_hex.size() / 2) + " bytes)"),
                  std::string::npos)
            << page;
    }
    // Nothing beyond the 12 named files is embedded.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 12);
}

std::string mixed(std::initializer_list<std::string_view> parts, std::string_view boundary = "b") {
    std::string text;
    // Each part is opened by its delimiter line and followed by a line break, so mixed({"x", "y"})
    // gives "--b\nx\n--b\ny\n--b--\n".
    for (const auto part : parts) text += "--" + std::string(boundary) + "\n" + std::string(part) + "\n";
    return text + "--" + std::string(boundary) + "--\n";
}

// Text a sender wrote outside the body (a list footer, more text parts, a part after an
// alternative group) and every Cc address reach the page; one alternative of a group is
// shown, as before.
TEST(ConvertEndToEnd, EveryTextPartOnThePage) {
    ASSERT_TRUE(has_pdf_tools());
    const testing::ScratchFolder scratch("text-parts");
    const fs::path in = scratch.path() / "in", out = scratch.path() / "out";
    fs::create_directories(in);
    // A multipart/alternative group under boundary a, to be nested inside a mixed body under b.
    const std::string alternative =
        "Content-Type: multipart/alternative; boundary=a\n\n" +
        mixed({"Content-Type: text/plain\n\nPlain version", "Content-Type: text/html\n\n<p>HTML version</p>"}, "a");
    // Per case: the file name and subject, extra header fields, the body, texts that must and must
    // not be on the page, and the body's character count in the report. For "alternative" that
    // count is the 13 characters of "Plain version".
    const struct {
        std::string name, fields, content;
        std::vector<std::string> shown, not_shown;
        std::size_t chars;
    } cases[] = {
        {"list-footer",
         "Content-Type: multipart/mixed; boundary=b\n",
         mixed({"Content-Type: text/plain\n\nHello list", "Content-Type: text/plain; charset=us-ascii\n\n"
                                                          "choir mailing list\nhttps://lists.example.org/choir"}),
         {"Hello list", "choir mailing list", "https://lists.example.org/choir"},
         {},
         62},
        {"three-texts",
         "Content-Type: multipart/mixed; boundary=b\n",
         mixed({"\nFirst part", "Content-Type: text/plain\n\nSecond part",
                "Content-Type: text/html\n\n<i>Third</i> part"}),
         {"First part", "Second part", "Third part"},
         {},
         35},
        {"after-alternative",
         "Content-Type: multipart/mixed; boundary=b\n",
         mixed({alternative, "Content-Type: text/plain\n\nSigned after the group"}),
         {"Plain version", "Signed after the group"},
         {"HTML version"},
         37},
        {"two-cc",
         "Cc: Ann <ann@example.org>\nCc: Bob <bob@example.org>\n",
         "Body",
         {"Cc: Ann <ann@example.org>, Bob <bob@example.org>", "Body"},
         {},
         4},
        {"alternative",
         "Content-Type: multipart/alternative; boundary=a\n",
         mixed({"Content-Type: text/plain\n\nPlain "
                "version",
                "Content-Type: text/html\n\n<p>HTML version</p>"},
               "a"),
         {"Plain version"},
         {"HTML version"},
         13},
    };
    for (const auto& c : cases) {
        // Each message has a sender, the case's name as subject, its fields, the blank line, and
        // its body.
        std::ofstream(in / (c.name + ".eml"), std::ios::binary) << "From: a@example.org\nSubject: " << c.name << "\n"
                                                                << c.fields << "\n"
                                                                << c.content;
    }
    // One run over the folder converts all five.
    const auto run = run_brevane({kFlag, in.string(), out.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = c.name + ".eml: -> a@example.org - " + c.name + " -.pdf";
        const std::size_t at = run.out.find(line);
        ASSERT_NE(at, std::string::npos) << run.out;
        // The count is searched from this file's report line onward.
        EXPECT_NE(run.out.find("| body from text/plain (" + std::to_string(c.chars) + " chars)", at), std::string::npos)
            << "the count includes the added text\n"
            << run.out;
        const fs::path pdf = out / ("a@example.org - " + c.name + " -.pdf");
        expect_valid_pdf(pdf);
        const std::string page = pdf_text(pdf);
        // Shown texts must appear and not-shown ones must be absent. "HTML version" is the
        // alternative not chosen.
        for (const auto& text : c.shown) EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
        for (const auto& text : c.not_shown) EXPECT_EQ(page.find(text), std::string::npos) << text << "\n" << page;
    }
}

// A message whose text part says "See the file." and whose base64 attachment holds
// "hello attachment", under the subject "stray line", after `first_line`.
std::string after_first_line(std::string_view first_line) {
    // The stray line stands where a header block would begin, before the sender's field.
    return std::string(first_line) +
           "\nFrom: Ann <ann@example.org>\nSubject: stray line\nContent-Type: multipart/mixed; boundary=b\n\n" +
           mixed({"Content-Type: text/plain\n\nSee the file.",
                  "Content-Type: application/octet-stream; name=data.bin\n"
                  "Content-Transfer-Encoding: base64\n\naGVsbG8gYXR0YWNobWVudA=="});
}

// A message whose text part says "See the file." and whose second part, under
// `part_header`, holds `body`.
std::string with_second_part(std::string_view subject, std::string_view part_header, std::string_view body) {
    return "From: Ann <ann@example.org>\nSubject: " + std::string(subject) +
           "\nContent-Type: multipart/mixed; boundary=b\n\n" +
           mixed({"Content-Type: text/plain\n\nSee the file.", std::string(part_header) + "\n\n" + std::string(body)});
}

// A PDF attachment whose part header ends in `stray_line`.
std::string with_pdf_after(std::string_view subject, std::string_view stray_line) {
    // The stray line is appended to the part header after its Content-Transfer-Encoding line.
    return with_second_part(
        subject,
        "Content-Type: application/pdf; name=a.pdf\nContent-Transfer-Encoding: base64\n" + std::string(stray_line),
        "JVBERi0xLjQKJSBhdHRhY2hlZCByZXBvcnQK");
}

// `text` as UTF-16 in the byte order named, after its byte order mark.
std::string as_utf16(std::string_view text, bool big_endian) {
    const std::vector<std::uint8_t> units = testing::utf16le(text);
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    // Pairs from testing::utf16le are taken as low byte, then high byte, and written in that
    // order, or swapped for big endian.
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        const auto low = static_cast<char>(units[i]), high = static_cast<char>(units[i + 1]);
        out += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// A reader's text survives a file without a header block, a Content-Type that is no
// media type and text parts of white space only; a header block survives a stray first
// line, a type its comment or stray text, and lines that end in CR alone read as lines.
// A stray line at the end of a header block begins a body only where that body is text
// shown as sent, and a continuation line after it pulls nothing into the block; lines
// that end in LF CR and files saved as UTF-16 read as text. Where Python's email reads
// the same file, each line of its text parts is on the page and its other parts are the
// embedded files; where an earlier release read a shape right, the page is as it wrote it.
TEST(ConvertEndToEnd, NoTextLostToMissingHeadersOrBlankParts) {
    ASSERT_TRUE(has_pdf_tools());
    const testing::ScratchFolder scratch("kept-text");
    const fs::path in = scratch.path() / "in", out = scratch.path() / "out";
    fs::create_directories(in);
    // An alternative group whose plain part holds only white space, so the HTML part supplies the
    // text; the report counts 12 characters and 2 parts.
    const std::string blank_plain = "Content-Type: multipart/alternative; boundary=a\n\n" +
                                    mixed({"Content-Type: text/plain; charset=utf-8\n\n\xC2\xA0\x0C\n",
                                           "Content-Type: text/html\n\n<p>HTML version</p>"},
                                          "a");
    // Four parts with no header fields, two of them only white space. The report counts four
    // parts, with "before" and "after" as the text.
    const std::string blank_between = "Content-Type: multipart/mixed; boundary=b\n\n" +
                                      mixed({"\n\xE2\x80\x83\n\n", "\nbefore", "\n\t\n\n\n", "\nafter"});
    // Boundary B, which the messages using it declare quoted.
    const std::string see_the_file =
        mixed({"Content-Type: text/plain\n\nSee the file.",
               "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\naGVsbG8gYXR0YWNobWVudA=="},
              "B");
    std::string mac_alternative = "From: Ann <ann@example.org>\nSubject: mac alternative\n"
                                  "Content-Type: multipart/alternative; boundary=a\n\n" +
                                  mixed({"Content-Type: text/plain\n\nPlain charlie.\nSecond line.",
                                         "Content-Type: text/html\n\n<p>HTML charlie.</p>"},
                                        "a");
    // Every line break becomes a lone CR.
    std::ranges::replace(mac_alternative, '\n', '\r');
    const std::string attached_pdf = "%PDF-1.4\n% attached report\n";
    // The whole expected pdftotext output of a page with one attachment. The two %s take the
    // subject and the attachment listing, and the page ends with a blank line and a form feed.
    const std::string see_the_file_page = "From: Ann <ann@example.org>\nSubject: %s\nSee the file.\nAttachments (1) — "
                                          "embedded in this PDF (open the attachments panel):\n• %s\n\n\f";
    // Replaces the first %s with the subject, then the next one with the listing.
    const auto file_page = [&](std::string_view subject, std::string_view listed) {
        std::string page = see_the_file_page;
        page.replace(page.find("%s"), 2, subject);
        page.replace(page.find("%s"), 2, listed);
        return page;
    };
    // Written as UTF-8 here; the utf16 rows convert it with as_utf16.
    const std::string utf16_message =
        "From: Ann <ann@example.org>\nSubject: utf16 \u00E9t\u00E9\nContent-Type: multipart/mixed; boundary=b\n\n" +
        mixed({"Content-Type: text/plain; charset=utf-8\n\nHello \u00E9t\u00E9 \u4E2D\u6587 \U0001F600.",
               "Content-Type: application/pdf; name=a.pdf\nContent-Transfer-Encoding: base64\n\n"
               "JVBERi0xLjQKJSBhdHRhY2hlZCByZXBvcnQK"});
    // A PNG's text description: a first line that is a field, then lines of text, many
    // of them indented, and no blank line.
    const std::string png_description =
        testing::read_file(testing::source_dir() / "engine/tests/corpus/images/png/pngsuite/basn3p01.sng");
    // As 069eb9d wrote it: each line after the first, which pdftotext gives without its
    // indent and with each run of blanks as one.
    std::string png_description_page;
    {
        // Drops the first line, then rebuilds each later line from its words, so "  a   b" becomes
        // "a b".
        std::istringstream lines(png_description.substr(png_description.find('\n') + 1));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string word, joined;
            while (words >> word) joined += (joined.empty() ? "" : " ") + word;
            png_description_page += joined + "\n";
        }
        // The page ends with a blank line and a form feed.
        png_description_page += "\n\f";
    }
    // `body` is the report's "body from" with the count of characters and of parts;
    // `subject` stands in the PDF's name; `embedded` holds the embedded files' bytes.
    const struct {
        std::string name, content;
        std::vector<std::string> shown;
        std::string body;
        // When set, every non-empty line of the text parts Python reads must also be on the page,
        // and each embedded file must be among Python's leaves.
        bool python_agrees = false;
        // An empty subject is found in every destination.
        std::string subject = "";
        std::multiset<std::string> embedded = {};
        std::string page = "";  // the whole page as the release named in the row wrote it
    } cases[] = {
        {"note",
         "Hello Anna,\nthe meeting is moved to Friday.\n",
         {"Hello Anna,", "the meeting is moved to Friday."},
         "text/plain (43 chars) | parts 1",
         true},
        {"colon",
         "Hello Anna, the meeting: moved to Friday.\n",
         {"Hello Anna, the meeting: moved to Friday."},
         "text/plain (41 chars) | parts 1",
         true},
        {"greeting",
         "Hello Anna,\n\nthe meeting is moved.",
         {"Hello Anna,", "the meeting is moved."},
         "text/plain (34 chars) | parts 1",
         true},
        {"not-mbox", "This isn't an mbox.\n", {"This isn't an mbox."}, "text/plain (19 chars) | parts 1", true},
        {"unfinished",
         "Subject: unfinished\nHello Anna,\nsee you\n",
         {"Subject: unfinished", "Hello Anna,", "see you"},
         "text/plain (19 chars) | parts 1",
         true},
        {"bom",
         "\xEF\xBB\xBF"
         "From: Ana <ana@example.org>\n\nHi",
         {"From: Ana <ana@example.org>", "Hi"},
         "text/plain (2 chars) | parts 1"},
        {"no-subtype",
         "Subject: no subtype\nContent-Type: text; charset=iso-8859-1\n\ncaf\xE9",
         {"caf\u00E9"},
         "text/plain (4 chars) | parts 1"},
        {"empty-subtype",
         "Subject: empty subtype\nContent-Type: text/; charset=iso-8859-1\n\ncaf\xE9",
         {"caf\u00E9"},
         "text/plain (4 chars) | parts 1"},
        {"empty-type",
         "Subject: empty type\nContent-Type:\n\nplain words",
         {"plain words"},
         "text/plain (11 chars) | parts 1",
         true},
        {"blank-plain",
         "Subject: blank plain\n" + blank_plain,
         {"HTML version"},
         "text/html (rendered as text; layout not kept) (12 chars) | parts 2"},
        {"blank-between",
         "Subject: blank between\n" + blank_between,
         {"before", "after"},
         "text/plain (13 chars) | parts 4"},
        {"type-comment",
         "From: Ann <ann@example.org>\nSubject: type comment\n"
         "Content-Type: multipart/mixed (a comment); boundary=\"B\"\n\n" +
             see_the_file,
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         true,
         "type comment",
         {"hello attachment"}},
        {"no-semicolon",
         "From: Ann <ann@example.org>\nSubject: no semicolon\nContent-Type: application/pdf name=report.pdf\n"
         "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n",
         {},
         "none (0 chars) | parts 1",
         true,
         "no semicolon",
         {"%PDF-1.4\n"}},
        {"comment-first",
         "Subject: comment first\nContent-Type: (lead) text/html; charset=utf-8\n\n<p>HTML <b>only</b></p>",
         {"HTML only"},
         "text/html (rendered as text; layout not kept) (9 chars) | parts 1"},
        {"headers-copy",
         after_first_line("Microsoft Mail Internet Headers Version 2.0"),
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "stray line",
         {"hello attachment"}},
        {"cut-from-mbox",
         after_first_line(">From ann@example.org Mon Mar  2 09:00:00 2026"),
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "stray line",
         {"hello attachment"}},
        {"eight-bit-name",
         after_first_line("X-T\xC3\xA9st: 1"),
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "stray line",
         {"hello attachment"}},
        {"blank-in-name",
         after_first_line("X Test: 1"),
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "stray line",
         {"hello attachment"}},
        {"reminder",
         "Reminder: buy milk\nand eggs\nand bread\n\nThanks, Ann\n",
         {"and eggs\nand bread", "Thanks, Ann"},
         "text/plain (31 chars) | parts 1",
         true},
        {"indented",
         "  Dear Ann,\n  the keys are under the mat.\n",
         {"Dear Ann,", "the keys are under the mat."},
         "text/plain (41 chars) | parts 1"},
        {"subject-unfolded",
         "From: Ann <ann@example.org>\nSubject: a subject\nbroken in two\nContent-Type: multipart/mixed; "
         "boundary=\"B\"\n\n" +
             see_the_file,
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "a subject",
         {"hello attachment"}},
        {"mac",
         "From: Ann <ann@example.org>\rSubject: mac lines\r\rBody charlie.\rSecond line.\r",
         {"Body charlie.\nSecond line."},
         "text/plain (26 chars) | parts 1",
         true,
         "mac lines"},
        {"mac-alternative",
         mac_alternative,
         {"Plain charlie.\nSecond line."},
         "text/plain (27 chars) | parts 2",
         false,
         "mac alternative"},
        {"nested-comments",
         "From: Ann <ann@example.org>\nSubject: nested comments\nContent-Type: (a (b) c) multipart/mixed; "
         "boundary=b\n\n" +
             mixed({"Content-Type: text/plain\n\nSee the file.",
                    "Content-Type: application/pdf; name=a.pdf\nContent-Transfer-Encoding: base64\n\n"
                    "JVBERi0xLjQKJSBhdHRhY2hlZCByZXBvcnQK"}),
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "Ann - nested comments -",
         {attached_pdf}},
        // The page, the name and the attachments as 4363ed3 and 069eb9d wrote them.
        {"part-stray-blank",
         with_pdf_after("stray blank", "X Attachment-Id: f_1"),
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "Ann - stray blank -",
         {attached_pdf},
         file_page("stray blank", "a.pdf (application/pdf, 27 bytes)")},
        {"part-stray-eight-bit",
         with_pdf_after("stray eight bit", "X-T\xC3\xA9st: 1"),
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "Ann - stray eight bit -",
         {attached_pdf},
         file_page("stray eight bit", "a.pdf (application/pdf, 27 bytes)")},
        {"part-lost-fold",
         with_pdf_after("lost fold", "Content-Disposition: attachment;\nfilename=\"report.pdf\""),
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "Ann - lost fold -",
         {attached_pdf},
         file_page("lost fold", "a.pdf (application/pdf, 27 bytes)")},
        {"base64-stray",
         "From: Ann <ann@example.org>\nSubject: base64 body\nContent-Type: text/plain; charset=utf-8\n"
         "Content-Transfer-Encoding: base64\nX-Spam Status: yes\n\nSGVsbG8gZnJvbSB0aGUgYm9keSwgaW4gYmFzZTY0Lgo=\n",
         {},
         "text/plain (32 chars) | parts 1",
         false,
         "Ann - base64 body -",
         {},
         "From: Ann <ann@example.org>\nSubject: base64 body\nHello from the body, in base64.\n\n\f"},
        {"base64-lost-fold",
         "From: Ann <ann@example.org>\nSubject: base64 cc\nContent-Type: text/plain; charset=utf-8\n"
         "Content-Transfer-Encoding: base64\nCc: Bob <bob@example.org>,\nCarl <carl@example.org>\n\n"
         "SGVsbG8gZnJvbSB0aGUgYm9keSwgaW4gYmFzZTY0Lgo=\n",
         {},
         "text/plain (32 chars) | parts 1",
         false,
         "Ann - base64 cc -",
         {},
         "From: Ann <ann@example.org>\nCc: Bob <bob@example.org>,\nSubject: base64 cc\nHello from the body, in "
         "base64.\n\n\f"},
        {"octet-stray",
         with_second_part("octet part", "Content-Type: application/octet-stream; name=data.bin\nX Weird: 1",
                          "raw bytes here"),
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "Ann - octet part -",
         {"raw bytes here"},
         file_page("octet part", "data.bin (application/octet-stream, 14 bytes)")},
        {"attached-stray",
         with_second_part("attached message", "Content-Type: message/rfc822\nX Weird: 1",
                          "From: Bob <bob@example.org>\nSubject: inner\n\nInner text."),
         {"See the file."},
         "text/plain (13 chars) | parts 2",
         false,
         "Ann - attached message -",
         {"From: Bob <bob@example.org>\nSubject: inner\n\nInner text."},
         file_page("attached message", "attached-message.eml (message/rfc822, 55 bytes)")},
        // The page and the name as 069eb9d wrote them; 4363ed3 hid text.
        {"list-unfolded",
         "Subject: shopping list\nmilk\n  two litres\nbread\n",
         {"milk\ntwo litres\nbread"},
         "text/plain (23 chars) | parts 1",
         false,
         "- shopping list -",
         {},
         "Subject: shopping list\nmilk\ntwo litres\nbread\n\n\f"},
        {"reminder-unfolded",
         "Reminder: call Ann\nabout the keys\n\tand the car\nThanks\n",
         {"about the keys\nand the car\nThanks"},
         "text/plain (34 chars) | parts 1",
         false,
         "",
         {},
         "about the keys\nand the car\nThanks\n\n\f"},
        {"invitation",
         "Hi all,\nTime: Friday 10:00\nPlace: room 4\nSee you there\n",
         {"Hi all,\nTime: Friday 10:00\nPlace: room 4\nSee you there"},
         "text/plain (54 chars) | parts 1",
         true,
         "",
         {},
         "Hi all,\nTime: Friday 10:00\nPlace: room 4\nSee you there\n\n\f"},
        {"address-first",
         "\"Ann\" <a@b.c>\nHello: \xC3\xA4 world\nMon, 2 Mar 2026 09:00:00 +0100\n",
         {"\"Ann\" <a@b.c>\nHello: \u00E4 world\nMon, 2 Mar 2026"},
         "text/plain (59 chars) | parts 1",
         true,
         "",
         {},
         "\"Ann\" <a@b.c>\nHello: \u00E4 world\nMon, 2 Mar 2026 09:00:00 +0100\n\n\f"},
        {"png-description",
         png_description,
         {"IHDR {", "pixels hex"},
         "text/plain (503 chars) | parts 1",
         false,
         "",
         {},
         png_description_page},
        // As 4363ed3 and 069eb9d wrote it; the count is that of its LF copy, whose page it is.
        {"lf-cr",
         "From: Bob <bob@example.org>\n\rTo: Ann <ann@example.org>\n\rSubject: lf cr\n\r\n\rFirst line.\n\r"
         "Second line.\n\r",
         {},
         "text/plain (24 chars) | parts 1",
         false,
         "Bob - lf cr -",
         {},
         "From: Bob <bob@example.org>\nTo: Ann <ann@example.org>\nSubject: lf cr\nFirst line.\nSecond line.\n\n\f"},
        // No release read these right: a continuation line after a stray line hid the
        // stray lines, and UTF-16 was read as bytes or refused.
        {"reminder-blank",
         "Reminder: call Ann\nabout the keys\n\tand the car\n\nThanks\n",
         {"about the keys\nand the car\nThanks"},
         "text/plain (35 chars) | parts 1"},
        {"utf16-le",
         as_utf16(utf16_message, false),
         {"Hello \u00E9t\u00E9 \u4E2D\u6587 "},
         "text/plain (15 chars) | parts 2",
         false,
         "Ann - utf16 \u00E9t\u00E9 -",
         {attached_pdf}},
        {"utf16-be",
         as_utf16(utf16_message, true),
         {"Hello \u00E9t\u00E9 \u4E2D\u6587 "},
         "text/plain (15 chars) | parts 2",
         false,
         "Ann - utf16 \u00E9t\u00E9 -",
         {attached_pdf}},
    };
    // Each case is written as its own .eml file, and one run converts the folder.
    for (const auto& c : cases) std::ofstream(in / (c.name + ".eml"), std::ios::binary) << c.content;
    const auto run = run_brevane({kFlag, in.string(), out.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string start = c.name + ".eml: -> ";
        // The report line that starts with this case's file name.
        const auto line = std::ranges::find_if(lines, [&](const std::string& l) { return l.starts_with(start); });
        ASSERT_NE(line, lines.end()) << run.out;
        // None of these inputs has an inline image, and the attachment count must equal the number
        // of expected embedded files.
        EXPECT_NE(line->find(" | body from " + c.body + " | images inline 0 | attachments embedded " +
                             std::to_string(c.embedded.size()) + " |"),
                  std::string::npos)
            << *line;
        // The destination is the PDF name followed by its byte count, " (N bytes)".
        const std::string destination = line->substr(start.size(), line->find(" | body from") - start.size());
        EXPECT_NE(destination.find(c.subject), std::string::npos) << destination;
        // rfind strips only the last " (", so a parenthesis inside the name stays.
        const fs::path pdf = out / destination.substr(0, destination.rfind(" ("));
        expect_valid_pdf(pdf);
        const std::string page = pdf_text(pdf);
        for (const auto& text : c.shown) EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
        if (!c.page.empty()) {
            EXPECT_EQ(page, c.page);
        }
        EXPECT_EQ(page.find("Content-"), std::string::npos) << page;  // no MIME source as text
        // Exactly the expected embedded files, which for most rows means none.
        EXPECT_EQ(detached(pdf, scratch.path()), c.embedded);
        if (!c.python_agrees) continue;
        const auto payloads = leaf_payloads(in / (c.name + ".eml"), scratch.path());
        for (const std::string& file : c.embedded) EXPECT_TRUE(payloads.contains(file)) << file;
        // Taken by value so CRs can be turned into LFs. Lines that end in CR alone or in LF CR
        // then split like the rest, and the empty lines this leaves are skipped.
        for (std::string payload : payloads) {
            // Embedded files are compared above, not as page text.
            if (c.embedded.contains(payload)) continue;
            std::ranges::replace(payload, '\r', '\n');
            std::istringstream python_text(payload);
            for (std::string text; std::getline(python_text, text);) {
                if (text.empty()) continue;
                EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
            }
        }
    }
}

// A mailbox saved with line ends of CR alone, or as UTF-16 with its byte order mark,
// splits into its messages, each read whole.
TEST(ConvertEndToEnd, MailboxWithCrLineEndsOrInUtf16) {
    ASSERT_TRUE(has_pdf_tools());
    const testing::ScratchFolder scratch("cr-mailbox");
    // Two messages, each opened by a From_ line. The second body has two lines.
    const std::string mailbox =
        "From a@x Mon Mar  2 09:00:00 2026\nFrom: Ann <ann@example.org>\nSubject: one\n\nFirst.\n"
        "From b@x Mon Mar  2 09:00:00 2026\nFrom: Bob <bob@example.org>\nSubject: two\n\n"
        "Second.\nLast line.\n";
    // Every LF becomes a lone CR.
    std::string mac = mailbox;
    std::ranges::replace(mac, '\n', '\r');
    // U+010A holds the byte of an LF in UTF-16: the CRs can be told only once it is decoded.
    std::string mac_dotted = mailbox;
    mac_dotted.replace(mac_dotted.find("First."), 6, "First \u010A.");
    std::ranges::replace(mac_dotted, '\n', '\r');
    const struct {
        std::string name, content;
    } cases[] = {{"mac", mac},
                 {"utf16-le", as_utf16(mailbox, false)},
                 {"utf16-be", as_utf16(mailbox, true)},
                 {"utf16-mac", as_utf16(mac_dotted, false)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own mailbox and output folder.
        const fs::path mbox = scratch.path() / (c.name + ".mbox"), out = scratch.path() / c.name;
        std::ofstream(mbox, std::ios::binary) << c.content;
        const auto run = run_brevane({kFlag, mbox.string(), out.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const auto lines = lines_of(run.out);
        // The mailbox line, one line per message, and the SUMMARY.
        ASSERT_EQ(lines.size(), 4u) << run.out;
        EXPECT_EQ(lines[0], c.name + ".mbox: mbox with 2 message(s)");
        // Each PDF is named from its own message's sender and subject, so the split kept each
        // header block whole.
        EXPECT_TRUE(lines[1].starts_with(c.name + ".mbox #1: -> Ann - one -.pdf (")) << lines[1];
        EXPECT_TRUE(lines[2].starts_with(c.name + ".mbox #2: -> Bob - two -.pdf (")) << lines[2];
        // The second body keeps both of its lines, so nothing cut the message short.
        EXPECT_NE(pdf_text(out / "Bob - two -.pdf").find("Second.\nLast line."), std::string::npos);
    }
}

// `text` with a CR after every LF, as some programs end their lines.
std::string with_lf_cr(std::string_view text) {
    std::string out;
    // "a\nb" becomes "a\n\rb".
    for (const char c : text) out += c == '\n' ? std::string_view("\n\r") : std::string_view(&c, 1);
    return out;
}

// No text or attachment is lost to a boundary that never appears, to lines that end in LF
// CR, to a byte order mark before a mailbox or to a file saved as UTF-16 (whose text parts
// are characters now, whatever charset they name), and stray lines with a colon before
// base64 data or an attached message are header lines. Each row is one input: the PDFs it
// gives, by name, with text each page shows and the files each embeds; or none, when the
// file is refused as binary data.
TEST(ConvertEndToEnd, NoTextLostToBoundariesLineEndsOrMarks) {
    ASSERT_TRUE(has_pdf_tools());
    const testing::ScratchFolder scratch("boundaries-line-ends");
    const fs::path in = scratch.path() / "in", out = scratch.path() / "out";
    fs::create_directories(in);
    const std::string attached_pdf = "%PDF-1.4\n% attached report\n";
    const std::string pdf_base64 = "JVBERi0xLjQKJSBhdHRhY2hlZCByZXBvcnQK";
    const std::string see_the_file = "Content-Type: text/plain\n\nSee the file.";
    const std::string pdf_part = "Content-Type: application/pdf; name=a.pdf\nContent-Transfer-Encoding: base64\n";
    // A single message from one sender, with `fields` and then the blank line before `body`.
    const auto message = [](std::string_view subject, std::string_view fields, std::string_view body) {
        return "From: Ann <ann@example.org>\nSubject: " + std::string(subject) + "\n" + std::string(fields) + "\n" +
               std::string(body);
    };
    // A two-message mailbox. The tag goes into both subjects, so each case's PDFs get names of
    // their own in the shared output folder.
    const auto mailbox = [](std::string_view tag) {
        return "From a@x Mon Mar  2 09:00:00 2026\nFrom: Ann <ann@example.org>\nSubject: one " + std::string(tag) +
               "\n\nFirst.\nFrom b@x Mon Mar  2 09:00:00 2026\nFrom: Bob <bob@example.org>\nSubject: two " +
               std::string(tag) + "\n\nSecond.\nLast line.\n";
    };
    const std::string mixed_type = "Content-Type: multipart/mixed; boundary=b\n";
    // 6,144 pseudo-random bytes; the fixed seed gives the same bytes on every run. Behind the
    // little-endian byte order mark they form the utf16-noise row, which is refused as binary
    // data.
    std::string noise(6'144, '\0');
    std::mt19937 random(54);
    for (char& c : noise) c = static_cast<char>(random());
    const std::string inner = "From: Bob <bob@example.org>\nSubject: inner\n\nInner text.";
    // One expected PDF: its name, texts on its page, and the bytes of its embedded files.
    struct Pdf {
        std::string name;
        std::vector<std::string> shown;
        std::multiset<std::string> embedded = {};
    };
    const struct {
        std::string name, content;
        std::vector<Pdf> pdfs;                 // none: refused as binary data
        std::vector<std::string> hidden = {};  // on no page
        std::string note = "";                 // in the report line
    } cases[] = {
        {"boundary-absent.eml",
         message("never split", "Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\n",
                 "Hello Bob,\nthe minutes are below.\nAnn\n"),
         {{"Ann - never split -.pdf", {"Hello Bob,\nthe minutes are below.\nAnn"}}},
         {},
         "multipart part whose boundary never appears; body kept as text."},
        {"boundary-other.eml",
         message("other boundary", "Content-Type: multipart/mixed; boundary=BOUNDARY_\n",
                 mixed({see_the_file, pdf_part + "\n" + pdf_base64}, "BOUNDARY")),
         {{"Ann - other boundary -.pdf", {"--BOUNDARY\nContent-Type: text/plain", "See the file.", pdf_base64}}},
         {},
         "multipart part whose boundary never appears; body kept as text."},
        {"lf-cr-parts.eml",
         with_lf_cr(message("lf cr\n parts", mixed_type, mixed({see_the_file, pdf_part + "\n" + pdf_base64}))),
         {{"Ann - lf cr parts -.pdf", {"See the file.", "a.pdf (application/pdf, 27 bytes)"}, {attached_pdf}}},
         {"--b"}},
        {"lf-cr.mbox",
         with_lf_cr(mailbox("lf cr")),
         {{"Ann - one lf cr -.pdf", {"First."}}, {"Bob - two lf cr -.pdf", {"Second.\nLast line."}}}},
        {"marked.mbox",
         "\xEF\xBB\xBF" + mailbox("marked"),
         {{"Ann - one marked -.pdf", {"First."}}, {"Bob - two marked -.pdf", {"Second.\nLast line."}}}},
        {"utf16-latin1.eml",
         as_utf16(
             message("latin one", "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit\n",
                     "Caf\u00E9 au lait.\n"),
             false),
         {{"Ann - latin one -.pdf", {"Caf\u00E9 au lait."}}},
         {"Caf\u00C3"}},
        {"utf16-encoded.eml",
         as_utf16(message("latin encoded", mixed_type,
                          mixed({"Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: base64\n\n"
                                 "VGjpIHZlcnQsIHNhbnMgc3VjcmUu",
                                 "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: "
                                 "quoted-printable\n\nChocolat =E0 emporter."})),
                  true),
         {{"Ann - latin encoded -.pdf", {"Th\u00E9 vert, sans sucre.", "Chocolat \u00E0 emporter."}}}},
        {"utf16-noise.eml", "\xFF\xFE" + noise, {}},
        {"encoding-comment.eml",
         message("encoding comment", mixed_type,
                 mixed({see_the_file, "Content-Type: application/pdf; name=a.pdf\n"
                                      "Content-Transfer-Encoding: base64 (data follows)\n\n" +
                                          pdf_base64})),
         {{"Ann - encoding comment -.pdf", {"See the file.", "a.pdf (application/pdf, 27 bytes)"}, {attached_pdf}}}},
        {"stray-before-data.eml",
         message("stray before data", mixed_type,
                 mixed({see_the_file, pdf_part + "X Attachment-Id: f_1\n" + pdf_base64})),
         {{"Ann - stray before data -.pdf", {"See the file.", "a.pdf (application/pdf, 27 bytes)"}, {attached_pdf}}}},
        {"digest-stray.eml",
         message("digest stray", "Content-Type: multipart/digest; boundary=d\n",
                 mixed({"Content-Type: text/plain\n\nToday's digest.", "X Stray: 1\n\n" + inner}, "d")),
         {{"Ann - digest stray -.pdf",
           {"Today's digest.", "attached-message.eml (message/rfc822, 55 bytes)"},
           {inner}}},
         {"X Stray"}},
    };
    for (const auto& c : cases) std::ofstream(in / c.name, std::ios::binary) << c.content;
    const auto run = run_brevane({kFlag, in.string(), out.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // The total of expected PDFs, compared with the output folder's entries at the end.
    std::size_t pdfs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pdfs += c.pdfs.size();
        // A refused file is reported by its full path and the reason, and gets no PDF.
        if (c.pdfs.empty()) {
            EXPECT_NE(std::ranges::find(lines, (in / c.name).string() + ": cannot read: binary data, not an email"),
                      lines.end())
                << run.out;
            continue;
        }
        std::vector<std::string> written;
        for (const std::string& line : lines) {
            const std::size_t arrow = line.find(": -> ");
            // Lines of this case start with its file name (mailbox messages as "name #n") and hold
            // ": -> ". All others are skipped.
            if (!line.starts_with(c.name) || arrow == std::string::npos) continue;
            // Five characters skip ": -> ", and the destination ends before " | body from".
            const std::string destination = line.substr(arrow + 5, line.find(" | body from") - arrow - 5);
            written.push_back(destination.substr(0, destination.rfind(" (")));
            // An empty note is found in every line.
            EXPECT_NE(line.find(c.note), std::string::npos) << line;
        }
        EXPECT_EQ(written.size(), c.pdfs.size()) << run.out;
        // The smaller count bounds the loop, so a missing PDF is reported above without indexing
        // past either list.
        for (std::size_t i = 0; i < std::min(written.size(), c.pdfs.size()); ++i) {
            const Pdf& expected = c.pdfs[i];
            EXPECT_EQ(written[i], expected.name);
            const fs::path pdf = out / expected.name;
            expect_valid_pdf(pdf);
            const std::string page = pdf_text(pdf);
            for (const auto& text : expected.shown)
                EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
            // The case's hidden texts must be on none of its pages.
            for (const auto& text : c.hidden) EXPECT_EQ(page.find(text), std::string::npos) << text << "\n" << page;
            // The detached files must equal the expected bytes, or be none when that list is
            // empty.
            EXPECT_EQ(detached(pdf, scratch.path()), expected.embedded);
        }
    }
    // No file beyond the expected PDFs is written; refused inputs add nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), std::ptrdiff_t(pdfs));
}

// A picture, an archive or UTF-16 text without its byte order mark named as a message is
// no email: it gets no PDF and a report line with the reason, and the run goes on with
// the other files.
TEST(ConvertEndToEnd, BinaryDataIsNoEmail) {
    ASSERT_TRUE(has_pdf_tools());
    const testing::ScratchFolder scratch("binary-data");
    const fs::path in = scratch.path() / "in", out = scratch.path() / "out";
    fs::create_directories(in);
    const fs::path images = testing::source_dir() / "engine/tests/corpus/images";
    // Lines that look like fields stand far into this JPEG.
    fs::copy_file(images / "jpeg/video-001.jpeg", in / "photo.eml");
    fs::copy_file(images / "png/gray-gradient.interlaced.png", in / "picture.mbox");
    // The length is given so the NUL bytes inside the literal stay part of the archive.
    const std::string zip(
        "PK\x03\x04\x14\0\0\0\0\0\0\0!\\ 0:6\x06\0\0\0\x06\0\0\0\x05\0\0\0a.txthello\nPK\x01\x02\x14\x03\x14\0\0\0\0\0"
        "\0\0!\\ 0:6\x06\0\0\0\x06\0\0\0\x05\0\0\0\0\0\0\0\0\0\0\0\x80\x01\0\0\0\0a.txtPK\x05\x06\0\0\0\0\x01\0\x01\0"
        "3\0\0\0)\0\0\0\0\0",
        114);
    std::ofstream(in / "archive.eml", std::ios::binary) << zip;
    // The one real message, so the run converts something and exits 0.
    std::ofstream(in / "note.eml", std::ios::binary) << "Subject: kept\n\nA note.\n";
    // UTF-16 without its byte order mark: nothing tells text from binary data.
    std::ofstream(in / "unmarked-utf16.eml", std::ios::binary) << as_utf16("Subject: s\n\nA note.\n", false).substr(2);

    const auto run = run_brevane({kFlag, in.string(), out.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto lines = lines_of(run.out);
    // Five lines in file name order, then the SUMMARY. Refused files are named by full path, the
    // converted one by its file name.
    ASSERT_EQ(lines.size(), 6u) << run.out;
    const std::string reason = ": cannot read: binary data, not an email";
    EXPECT_EQ(lines[0], (in / "archive.eml").string() + reason);
    EXPECT_TRUE(lines[1].starts_with("note.eml: -> - kept -.pdf (")) << lines[1];
    EXPECT_EQ(lines[2], (in / "photo.eml").string() + reason);
    EXPECT_EQ(lines[3], (in / "picture.mbox").string() + reason);
    EXPECT_EQ(lines[4], (in / "unmarked-utf16.eml").string() + reason);
    EXPECT_TRUE(lines[5].starts_with("SUMMARY: 5 input file(s), 1 read, 4 failed, 1 message(s)")) << lines[5];
    // Only note.eml's PDF is written.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

    // On its own, the refused picture leaves nothing converted, so the run exits 3.
    const auto alone = run_brevane({kFlag, (in / "photo.eml").string(), (scratch.path() / "alone").string()});
    EXPECT_EQ(alone.exit_code, 3);
    EXPECT_TRUE(alone.out.starts_with((in / "photo.eml").string() + reason + "\n")) << alone.out;
    // The output folder is either not created or left empty.
    EXPECT_FALSE(fs::exists(scratch.path() / "alone") && !fs::is_empty(scratch.path() / "alone"));
}

// A note raised once per part is said once with its count, so a hostile message of a few
// hundred kilobytes still gets a short report line.
TEST(ConvertEndToEnd, RepeatedNotesKeepTheReportLineShort) {
    const testing::ScratchFolder scratch("repeated-notes");
    const fs::path eml = scratch.path() / "hostile.eml", out = scratch.path() / "out";
    constexpr int kParts = 4'900;  // of each kind, within the parser's limit on body parts
    std::string message = "From: a@example.org\nSubject: hostile\nContent-Type: multipart/mixed; boundary=b\n\n";
    // Each of these parts is multipart with no boundary parameter and an empty body, which raises
    // the boundary note once per part.
    for (int i = 0; i < kParts; ++i) message += "--b\nContent-Type: multipart/mixed\n\n\n";
    message += "--b\n";
    // Each level opens a multipart with its own boundary. Levels 1 to 14 also open their first
    // part; level 15 leaves its parts to the loop below.
    for (int level = 1; level < 16; ++level) {  // the 16th multipart level holds the parts nested too deep
        const std::string boundary = "l" + std::to_string(level) + "x";
        message +=
            "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n" + (level < 15 ? "--" + boundary + "\n" : "");
    }
    // 4,900 parts under the 15th level's boundary, each itself multipart and so past the nesting
    // limit, raising the depth note once per part.
    for (int i = 0; i < kParts; ++i) message += "--l15x\nContent-Type: multipart/mixed; boundary=z\n\n\n";
    // The 4,900 parts of 36 bytes and the 4,900 of 51 bytes alone make 426,300 bytes.
    ASSERT_GT(message.size(), 369'000u);
    std::ofstream(eml, std::ios::binary) << message;

    const auto run = run_brevane({kFlag, eml.string(), out.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto lines = lines_of(run.out);
    // The message's line and the SUMMARY.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_LT(lines[0].size(), 2'048u);
    // Each note appears once with its count instead of 4,900 times.
    EXPECT_TRUE(lines[0].ends_with(" | notes: multipart part without a boundary; body kept as text. (4900 times); "
                                   "MIME nesting deeper than 16 levels; deeper parts not read. (4900 times)"))
        << lines[0];
}

// Both runs must keep every message: a name taken meanwhile moves on to the next number.
TEST(ConvertEndToEnd, SameNamesNumberedAcrossConcurrentRuns) {
    ASSERT_TRUE(has_pdf_tools());
    const testing::ScratchFolder scratch("same-names");
    const fs::path mbox = scratch.path() / "same.mbox", out = scratch.path() / "out";
    constexpr int kMessages = 12;  // both runs claim each name about the same time
    {
        std::ofstream file(mbox, std::ios::binary);
        for (int i = 0; i < kMessages; ++i) {
            // Same sender, subject and date give every message the same PDF name, and the numbered
            // body keeps the 12 pages apart.
            file
                << "From x Mon Mar  2 10:00:00 2026\nFrom: A <a@example.org>\nSubject: Same\nDate: Mon, 2 Mar 2026\n\nbody "
                << i << "\n\n";
        }
    }
    const auto run = [&] { return run_brevane({kFlag, mbox.string(), out.string()}); };
    // Both runs start at once on their own threads and write into the same folder.
    auto first = std::async(std::launch::async, run), second = std::async(std::launch::async, run);
    for (const auto& both : {first.get(), second.get()}) {
        ASSERT_EQ(both.exit_code, 0) << both.err;
        EXPECT_EQ(both.err, "");
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename().string());
    // 24 names means each run wrote all 12 messages.
    ASSERT_EQ(names.size(), 2u * kMessages) << "no PDF lost";
    EXPECT_TRUE(names.contains("A - Same - Mon_ 2 Mar 2026.pdf"));
    // The first name has no number; the other 23 run from (2) to (24) with no gap.
    for (int n = 2; n <= 2 * kMessages; ++n) {
        const std::string name = "A - Same - Mon_ 2 Mar 2026 (" + std::to_string(n) + ").pdf";
        ASSERT_TRUE(names.contains(name)) << name;
    }
    std::set<std::string> bodies;
    for (const auto& name : names) {
        expect_valid_pdf(out / name);
        bodies.insert(pdf_text(out / name));
    }
    // Twelve distinct texts among the 24 PDFs.
    EXPECT_EQ(bodies.size(), static_cast<std::size_t>(kMessages)) << "each message present twice, none truncated";
    // A third run finds every number up to 24 taken and starts at 25.
    const auto again = run_brevane({kFlag, mbox.string(), out.string()});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_NE(
        again.out.find("same.mbox #1: -> A - Same - Mon_ 2 Mar 2026 (" + std::to_string(2 * kMessages + 1) + ").pdf"),
        std::string::npos)
        << again.out;
}

// Inputs the program cannot or must not read as mail, and names whose line breaks could forge
// report lines; each ends in one report line or one error line.
TEST(ConvertEndToEnd, FailingInputsAndHostileNames) {
    const testing::ScratchFolder scratch("failing-inputs");
    const fs::path in = scratch.path() / "in", out = scratch.path() / "out";
    fs::create_directories(in);
    // A named pipe given a message's extension.
    ASSERT_EQ(::mkfifo((in / "pipe.eml").c_str(), 0644), 0);
    // An .msg file of only eight bytes, too short for the container header its report line below
    // names.
    std::ofstream(in / "outlook.msg", std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // A file name holding a line break with a forged SUMMARY after it.
    std::ofstream(in / "a\nSUMMARY: forged.eml") << "Subject: x\n\nbody\n";
    // A folder with a message's extension is no input, so the folder run below counts two input
    // files.
    fs::create_directory(in / "folder.eml");

    // Given directly, the pipe is refused without being read, and the run exits 3 with nothing
    // written.
    const auto fifo = run_brevane({kFlag, (in / "pipe.eml").string(), out.string()});
    EXPECT_EQ(fifo.exit_code, 3);
    EXPECT_TRUE(fifo.out.starts_with((in / "pipe.eml").string() +
                                     ": cannot read: not a regular file (a pipe, device or socket)\nSUMMARY: 1 input "
                                     "file(s), 0 read, 1 failed, 0 message(s) -> 0 PDF byte(s)"))
        << fifo.out;
    EXPECT_EQ(fifo.err, "Nothing was written: 1 of 1 file(s) could not be read as an email (the reason is given "
                        "above). Your originals are untouched.\n");

    const auto folder = run_brevane({kFlag, in.string(), out.string()});
    // In the folder run the forged-name file converts and the short .msg fails, so the run exits
    // 0.
    EXPECT_EQ(folder.exit_code, 0);
    const auto lines = lines_of(folder.out);
    ASSERT_EQ(lines.size(), 3u) << folder.out;
    // The line break in the name is replaced by a three-byte sequence, so the forged SUMMARY stays
    // inside the first line.
    EXPECT_TRUE(lines[0].starts_with("a\xEF\xBF\xBDSUMMARY: forged.eml: -> - x -.pdf (")) << lines[0];
    EXPECT_EQ(lines[1], "outlook.msg: CFB container but not readable as .msg: file is shorter than a full OLE2/CFB "
                        "header");
    EXPECT_TRUE(lines[2].starts_with("SUMMARY: 2 input file(s), 1 read, 1 failed, 1 message(s)")) << lines[2];

    // Paths from the command line reach standard error on one line each.
    const fs::path file_named_out = scratch.path() / "out\nforged: line";
    std::ofstream(file_named_out).close();
    const auto file_out = run_brevane({kFlag, in.string(), file_named_out.string()});
    // A file where the output folder should be is a usage error, exit 2.
    EXPECT_EQ(file_out.exit_code, 2);
    // The reported path has the same replacement in place of the line break.
    EXPECT_EQ(file_out.err, (scratch.path() / "out\xEF\xBF\xBD"
                                              "forged: line")
                                    .string() +
                                ": is a file, not a folder \xE2\x80\x94 choose a different output location\n");
    // An empty input folder whose name holds a CR, replaced the same way in the message.
    const fs::path empty = scratch.path() / "empty\rfolder";
    fs::create_directories(empty);
    const auto nothing = run_brevane({kFlag, empty.string(), out.string()});
    EXPECT_EQ(nothing.exit_code, 3);
    EXPECT_EQ(nothing.err, "Nothing was written: no email files found in " +
                               (scratch.path() / "empty\xEF\xBF\xBD"
                                                 "folder")
                                   .string() +
                               " \xE2\x80\x94 Brevane reads .eml, .msg and .mbox files.\n");
}

// A sparse file far larger than memory: the allocation fails and only that input fails.
// AddressSanitizer ends the process on a failed allocation instead of throwing, so only
// the build without it has this test.
#ifndef __SANITIZE_ADDRESS__
TEST(ConvertEndToEnd, InputTooLargeForMemoryFailsAlone) {
    const testing::ScratchFolder scratch("too-large");
    const fs::path in = scratch.path() / "in", out = scratch.path() / "out";
    fs::create_directories(in);
    std::ofstream(in / "huge.eml").close();
    std::error_code sparse_error;
    // The file is extended to 1 TiB (1 << 40 bytes) without writing data. If the resize fails, the
    // test stops.
    fs::resize_file(in / "huge.eml", std::uintmax_t{1} << 40, sparse_error);
    ASSERT_FALSE(sparse_error) << "no sparse files here: " << sparse_error.message();
    std::ofstream(in / "small.eml") << "Subject: s\n\nbody\n";

    const auto run = run_brevane({kFlag, in.string(), out.string()});
    EXPECT_EQ(run.exit_code, 0);
    const auto lines = lines_of(run.out);
    // huge.eml comes first by name, and its failure does not stop small.eml.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    // The failed allocation is reported as that input's reason.
    EXPECT_EQ(lines[0], (in / "huge.eml").string() + ": cannot read: file too large to hold in memory");
    EXPECT_TRUE(lines[1].starts_with("small.eml: -> - s -.pdf (")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("SUMMARY: 2 input file(s), 1 read, 1 failed, 1 message(s)")) << lines[2];
}
#endif

// A reader that went away must not stop the run: every write to the pipe fails.
TEST(ConvertEndToEnd, ClosedStandardOutputDoesNotStopTheRun) {
    const testing::ScratchFolder scratch("closed-pipe");
    const fs::path out = scratch.path() / "out";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end becomes the program's standard output.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const std::string program = testing::brevane_binary().string(),
                      input = (testing::source_dir() / "examples").string();
    const std::string out_text = out.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(kFlag.c_str()),
                    const_cast<char*>(input.c_str()), const_cast<char*>(out_text.c_str()), nullptr};
    pid_t pid = 0;
    // The program runs with this process's environment.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A write to a pipe with no reader raises SIGPIPE, whose default action ends the process; the
    // program must instead exit normally.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // All eight messages of the examples folder are converted, though no report line reached a
    // reader.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 8);
}

// A disk that fills up in the middle of a mailbox: the run stops with exit code 2, the
// PDF written before stays, the partial one is removed and no SUMMARY line follows.
TEST(ConvertEndToEnd, WriteFailureEndsTheRun) {
    const testing::ScratchFolder scratch("write-failure");
    const fs::path mbox = scratch.path() / "two.mbox", out = scratch.path() / "out";
    fs::create_directories(out);
    {
        std::ofstream file(mbox, std::ios::binary);
        // A small first message and a second of 3,000 lines, whose PDF outgrows the limit below.
        file << "From x\nSubject: small\n\nhi\n\nFrom x\nSubject: large\n\n";
        for (int i = 0; i < 3000; ++i) file << "line " << i << " of a long body that makes a large PDF\n";
    }
    // prlimit caps the size of any file the program writes at 65,536 bytes.
    const auto run = run_brevane({kFlag, mbox.string(), out.string()}, {"prlimit", "--fsize=65536"});
    EXPECT_EQ(run.exit_code, 2);
    const std::string& report = run.out;
    EXPECT_TRUE(report.starts_with("two.mbox: mbox with 2 message(s)\ntwo.mbox #1: -> ")) << report;
    EXPECT_EQ(report.find("SUMMARY"), std::string::npos);
    // Only the failed write is reported, with the PDF's path and the system's reason.
    EXPECT_EQ(run.err, (out / "- large -.pdf").string() + ": cannot write the PDF: File too large\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    // The small PDF stays and the partial large one is gone.
    EXPECT_EQ(names, std::vector<std::string>{"- small -.pdf"});
}

}  // namespace
}  // namespace brevane
