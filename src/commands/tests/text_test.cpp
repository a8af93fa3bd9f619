// The combined PDF's path, the report text, and what a run wrote read back from its reply.
#include "tasks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace brevane {
namespace {

// Each case is also run with '\\' for '/', and must give the same result with '\\', so both
// separators are handled alike.
std::string with_backslashes(std::string text) {
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

TEST(EnsurePdfExtension, Cases) {
    const struct {
        std::string path, result;
        const char* why;
    } cases[] = {
        {"C:/out/Binder", "C:/out/Binder.pdf", "no extension"},
        {"C:/out/Binder.PDF", "C:/out/Binder.PDF", "capitals"},
        {"C:/out/binder.Pdf", "C:/out/binder.Pdf", "mixed case"},
        {"C:/out/Binder.pdf.txt", "C:/out/Binder.pdf.txt.pdf", "another extension last"},
        {"C:/out/Binder.pd", "C:/out/Binder.pd.pdf", "short of the extension"},
        {"C:/out/.pdf", "C:/out/.pdf", "a name of exactly .pdf"},
        {"C:/out/Binder.pdf ", "C:/out/Binder.pdf .pdf", "a blank after the extension"},
        {"", ".pdf", "empty text"},
        {"C:/out/", "C:/out/.pdf", "trailing separator: the name is out"},
        {"C:/out/Binder.pdf/", "C:/out/Binder.pdf/", "trailing separator kept"},
        {"C:/out/Binder.pdf/.", "C:/out/Binder.pdf/.", "a trailing . component is no name"},
        {"C:/out//Binder.pdf", "C:/out//Binder.pdf", "doubled separator"},
        {"C:/", "C:/.pdf", "the root has no name"},
        {"C:", "C:.pdf", "a drive alone has no name"},
        {"C:x.pdf", "C:x.pdf", "a drive-relative name"},
        {"C:/out/..", "C:/out/...pdf", ".. is no name"},
        {"pdf", "pdf.pdf", "a name shorter than four bytes"},
        {"//server/share.pdf", "//server/share.pdf.pdf", "a network share alone has no name"},
        {"//server/share/x.PdF", "//server/share/x.PdF", "a name under a network share"},
        {"//?/C:/x.pdf", "//?/C:/x.pdf", "a verbatim drive"},
        {"//./device.pdf", "//./device.pdf.pdf", "a device has no name"},
        {"C:/out/Binder.p\xC3\xA4"
         "f",
         "C:/out/Binder.p\xC3\xA4"
         "f.pdf",
         "letters outside ASCII are compared as bytes"},
        {"C:/out/Binder.\xEF\xBD\x90\xEF\xBD\x84\xEF\xBD\x86", "C:/out/Binder.\xEF\xBD\x90\xEF\xBD\x84\xEF\xBD\x86.pdf",
         "full-width look-alike letters"},
        {"C:/out/Binder.PDF\xC4\xB1", "C:/out/Binder.PDF\xC4\xB1.pdf", "a dotless i after the extension"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ensure_pdf_extension(c.path), c.result) << c.path;
        // Drive, network-share, verbatim and device forms must be recognised with either
        // separator.
        EXPECT_EQ(ensure_pdf_extension(with_backslashes(c.path)), with_backslashes(c.result)) << c.path;
    }
}

// Any text, prefixes and separators in every mix: the result is the text itself or the
// text with ".pdf" after it, and nothing is read out of bounds.
TEST(EnsurePdfExtension, RandomPathsKeepTheirText) {
    // Separators, dot, colon, '?' and the letters of drive, UNC and verbatim prefixes and of "pdf"
    // in both cases, so strings of 0 to 11 characters reach many mixes of prefix and name.
    constexpr std::string_view kAlphabet = "/\\.:?CUNpdfPa";
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        std::string path;
        const auto length = random() % 12;
        for (unsigned k = 0; k < length; ++k) path += kAlphabet[random() % kAlphabet.size()];
        const std::string result = ensure_pdf_extension(path);
        // Nothing may be dropped or changed: the result is the input or the input with ".pdf"
        // added.
        ASSERT_TRUE(result == path || result == path + ".pdf") << path;
    }
}

TEST(ReportText, Cases) {
    const struct {
        std::string bytes, text;
        const char* why;
    } cases[] = {
        {"", "", "empty"},
        {" \t\r\n\v\f", "", "only white space"},
        {"\xE3\x80\x80\xC2\xA0 a\n\nb \xC2\x85\xE2\x80\xA8\xE2\x80\xAF\xE2\x81\x9F\xE1\x9A\x80\n", "a\n\nb",
         "Unicode White_Space at both ends; inner line breaks stay"},
        {"\xE2\x80\x8B"
         "a\xE2\x80\x8B",
         "\xE2\x80\x8B"
         "a\xE2\x80\x8B",
         "U+200B is not white space"},
        {"\x1F"
         "a",
         "\x1F"
         "a",
         "a control character outside White_Space stays"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         "a stray byte"},
        {"a\xE2\x82"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         "a truncated sequence is one replacement"},
        {"a\xF0\x80\x80"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "b",
         "an overlong lead takes no continuation"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "a surrogate: each byte"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "above U+10FFFF"},
        {"\xC3", "\xEF\xBF\xBD", "cut off at the end"},
        {" \xE3\x80", "\xEF\xBF\xBD", "a broken white-space character is not white space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Only broken bytes and White_Space at the ends are changed.
        EXPECT_EQ(report_text(c.bytes), c.text);
    }
}

// A combine's reply: its report lines, then a SUMMARY line counting `failed` files.
std::string combine_reply(const std::string& lines, int failed) {
    // The fixed numbers are placeholders beside `failed`; the report lines must end in '\n' for
    // SUMMARY to start its own line.
    const std::string summary = "SUMMARY: 9 input file(s), 1 read, " + std::to_string(failed) +
                                " failed, 1 message(s) -> 900 PDF byte(s) in 0.1 s (10 msg/s)";
    return nlohmann::json{{"ok", true}, {"message", lines + summary}, {"out_file", "/o/all.pdf"}}.dump();
}

// A combine names the chosen files that its report's lines say could not be read, in the
// order chosen; a line is taken only for a file that was chosen, so no other text in a
// line makes a name, and a file whose path the engine writes otherwise is counted.
TEST(TallyRun, ACombineNamesTheChosenFilesItCouldNotRead) {
    // In every case unread equals failed minus the names found, for example 3 - 2 = 1 in the last
    // one and 1 - 0 = 1 in the fourth.
    const struct {
        std::vector<std::string> chosen;
        std::string lines;
        int failed;
        std::vector<std::string> named;
        std::uint64_t unread;
        std::string_view why;
    } cases[] = {
        {{"/m/a.eml", "/m/b.eml", "/m/c.eml"},
         "/m/c.eml: cannot read: No such file or directory\na.eml: -> #1\n"
         "/m/b.eml: read, but too large to convert in memory\n",
         2,
         {"/m/b.eml", "/m/c.eml"},
         0,
         "both kinds of line, named in the order chosen"},
        {{"/m/x: cannot read: y.eml", "/m/a.eml"},
         "/m/x: cannot read: y.eml: cannot read: binary data, not an email\na.eml: -> #1\n",
         1,
         {"/m/x: cannot read: y.eml"},
         0,
         "a path holding the separator"},
        {{"/m/a", "/m/a: cannot read: b"},
         "a: -> #1\n/m/a: cannot read: b: cannot read: binary data, not an email\n",
         1,
         {"/m/a: cannot read: b"},
         0,
         "the longest chosen path that the line starts with"},
        {{"/m/a.eml", "/m/b.eml"},
         "b.eml: cannot read: /m/a.eml: -> #1\n/m/b\xEF\xBF\xBD.eml: cannot read: gone\n",
         1,
         {},
         1,
         "a message line that reads like a failure; a path the engine wrote otherwise"},
        {{"/m/a.eml", "/m/a.eml"},
         "/m/a.eml: cannot read: gone\n/m/a.eml: cannot read: gone\n",
         3,
         {"/m/a.eml", "/m/a.eml"},
         1,
         "a file chosen twice is named twice; one more failed inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const nlohmann::json arguments{{"files", c.chosen}, {"outFile", "/o/all.pdf"}};
        // The reply is ok and names out_file, so one PDF is counted in every case.
        const auto tally = tally_run("combine", arguments, CommandAnswer{true, combine_reply(c.lines, c.failed)});
        ASSERT_TRUE(tally);
        EXPECT_EQ(tally->pdfs_written, 1u);
        EXPECT_EQ(tally->failed_inputs, c.named);
        EXPECT_EQ(tally->unread_files, c.unread);
    }
}

// A convert input that an error stopped keeps the error's text and adds no count; one that
// wrote nothing sends its report first, whatever its first line says, and is named.
TEST(TallyRun, AConvertInputStoppedByAnErrorKeepsItsText) {
    // The first input's message is an error with no SUMMARY after it. The second input's holds a
    // SUMMARY and "Nothing was written.", though its first line reads like an error.
    const nlohmann::json results = nlohmann::json::array({
        {{"input", "/m/box"},
         {"ok", false},
         {"message", "Could not convert this file. /o/x.pdf: cannot write the PDF: No space left on device"}},
        {{"input", "/m/dir"},
         {"ok", false},
         {"message",
          "Could not convert this file. a.msg: CFB container but not readable as .msg: x\nSUMMARY: 1 input file(s)\nNothing was written."}},
    });
    const nlohmann::json arguments{{"files", {"/m/box", "/m/dir"}}, {"outDir", "/o"}};
    const auto tally =
        tally_run("convert", arguments, CommandAnswer{true, nlohmann::json{{"results", results}}.dump()});
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->pdfs_written, 0u);
    // Only the input that wrote nothing after its report is named, and no PDF is counted.
    EXPECT_EQ(tally->failed_inputs, std::vector<std::string>{"/m/dir"});
    ASSERT_EQ(tally->stopped.size(), 1u);
    EXPECT_EQ(tally->stopped[0].input, "/m/box");
    // The stopped entry keeps the message with its "Could not convert this file. " opening
    // removed.
    EXPECT_EQ(tally->stopped[0].error, "/o/x.pdf: cannot write the PDF: No space left on device");
}

}  // namespace
}  // namespace brevane
