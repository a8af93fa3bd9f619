// Finished documents read back by independent tools: qpdf checks the file structure,
// poppler's pdfinfo, pdffonts, pdftotext and pdfdetach read the title, fonts, text and
// attachments.
#include "pdfout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

#include "finish.h"
#include "fonts.h"
#include "page.h"
#include "test_support.h"
#include "utf8.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;

// One file to embed. Its data goes in byte for byte and must come back identical from pdfdetach
// under this name.
struct Attachment {
    std::string name;  // printable ASCII and unique, so pdfdetach saves each under its own name
    std::string mime_type;
    std::string data;
};

// Draws one line, splitting it into runs of Helvetica and of each embedded font.
void draw_line(PdfDocument& document, std::string& content, std::string_view line, double y, std::uint8_t font) {
    // write_text_run advances x, so each run begins where the previous one was measured to end.
    double x = 48;
    std::string run;
    std::optional<std::uint8_t> run_font;  // nullopt: Helvetica
    // Writes the pending run in the embedded font it was collected for, or in the caller's
    // Helvetica face when run_font is empty; the boolean tells write_text_run which of the two
    // applies.
    const auto flush = [&] {
        write_text_run(document, content, run, font, 10, x, y, run_font.has_value(), run_font.value_or(0));
    };
    for (std::size_t pos = 0; pos < line.size();) {
        const char32_t ch = next_code_point(line, pos);
        const auto glyph = find_glyph(ch);
        const std::optional<std::uint8_t> ch_font = glyph ? std::optional(glyph->font_index) : std::nullopt;
        // The run is cut whenever the next character's font differs. Characters without a glyph
        // share the nullopt font and so stay together in Helvetica.
        if (ch_font != run_font) {
            flush();
            run_font = ch_font;
        }
        append_utf8(run, ch);
    }
    // The last run is written only here.
    flush();
}

// Attachments are embedded before any page is drawn, and their refs become embedded_files. Lines
// go down from 793.89 in steps of 14, alternating the regular and bold faces, and a page is
// finished once y drops below 48. Lines sit at 793.89 − 14k for k = 0 … 53, so a page holds 54
// lines, and 400 lines fill 8 pages (7 × 54 = 378, with 22 left over).
std::string build_document(const std::vector<std::string>& lines, const std::vector<Attachment>& attachments,
                           std::string_view title) {
    PdfDocument document = new_pdf_document();
    std::vector<EmbeddedFileRef> files;
    for (const Attachment& a : attachments)
        files.push_back({a.name, embed_attachment(document, a.name, a.mime_type, a.data)});
    document.embedded_files = files;
    std::string content;
    std::vector<std::uint64_t> images;
    double y = 793.89;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (y < 48) {
            finish_page(document, content, images);
            y = 793.89;
        }
        draw_line(document, content, lines[i], y, i % 2 == 0 ? kHelveticaFontNumber : kHelveticaBoldFontNumber);
        y -= 14;
    }
    // finish_page runs here even when lines is empty.
    finish_page(document, content, images);
    return finish_pdf(std::move(document), title);
}

// The value of one "Name:   value" line of pdfinfo's output.
std::string info_field(const std::string& info, const std::string& name) {
    // The field is found after a newline or at the very start of the output; anything else gives
    // '<missing>'.
    const std::size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos && !info.starts_with(name + ":")) return "<missing>";
    // The value starts after the name, its colon and the padding spaces, and ends at the next
    // newline.
    const std::size_t start = info.find_first_not_of(' ', (at == std::string::npos ? 0 : at + 1) + name.size() + 1);
    return info.substr(start, info.find('\n', start) - start);
}

class PdfOracle : public ::testing::Test {
protected:
    // Fails at once if any of the five tools is missing. The directory is named by process id and
    // test name so that concurrent runs and different tests do not share it. It is wiped first in
    // case an earlier run left it behind.
    void SetUp() override {
        ASSERT_TRUE(testing::tools_installed({"qpdf", "pdfinfo", "pdffonts", "pdftotext", "pdfdetach"}));
        dir_ = fs::temp_directory_path() / ("brevane_pdfout_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // dir_ stays empty if SetUp stopped before naming it, and then nothing is removed.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Writes the file, checks it with qpdf and returns its path.
    std::string write_checked(const std::string& file) {
        const fs::path path = dir_ / "out.pdf";
        std::ofstream(path, std::ios::binary) << file;
        const auto check = testing::run_tool({"qpdf", "--check", path.string()});
        // Both the exit code and any 'WARNING' text in either output stream are checked.
        EXPECT_EQ(check.exit_code, 0) << "qpdf --check failed";
        EXPECT_EQ((check.out + check.err).find("WARNING"), std::string::npos) << check.out << check.err;
        return path.string();
    }

    void expect_text(const std::string& path, const std::vector<std::string>& lines) {
        // Output is compared line for line with the input after empty lines are removed. std::min
        // turns a missing final newline (npos) into the end of the text.
        const auto text = testing::tool_output({"pdftotext", "-enc", "UTF-8", "-nopgbrk", path, "-"});
        ASSERT_TRUE(text);
        std::string expected;
        for (const std::string& line : lines) expected += line + "\n";
        std::string drawn;  // without the blank line that ends each page
        for (std::size_t start = 0, end = 0; start < text->size(); start = end + 1) {
            end = std::min(text->find('\n', start), text->size());
            if (end > start) drawn += text->substr(start, end - start) + "\n";
        }
        EXPECT_EQ(drawn, expected);
    }

    void expect_attachments(const std::string& path, const std::vector<Attachment>& attachments) {
        const fs::path saved = dir_ / "saved";
        fs::create_directories(saved);
        // All attachments are saved into their own directory. The file count must match exactly
        // and each file must hold the original bytes, which relies on the names being unique.
        ASSERT_TRUE(testing::tool_output({"pdfdetach", "-saveall", "-o", saved.string(), path}));
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(saved)) ++count;
        EXPECT_EQ(count, attachments.size());
        for (const Attachment& a : attachments) {
            ASSERT_EQ(testing::read_file(saved / a.name), a.data) << a.name;
        }
    }

    // pdffonts' rows with the runs of blanks between columns made single.
    static std::vector<std::string> font_rows(const std::string& path) {
        const auto listing = testing::tool_output({"pdffonts", path});
        EXPECT_TRUE(listing);
        std::vector<std::string> rows;
        std::istringstream lines(listing.value_or(""));
        std::string line;
        // Skips pdffonts' two header lines.
        for (int header = 0; header < 2 && std::getline(lines, line); ++header) {
        }
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string row;
            for (std::string word; words >> word;) row += (row.empty() ? "" : " ") + word;
            rows.push_back(row);
        }
        // Pads or cuts the list to four rows so that tests can index rows 2 and 3 even when
        // pdffonts listed fewer.
        rows.resize(4);
        return rows;
    }

    // The stream of a font-file object, as qpdf reads it, is the committed font file.
    void expect_font_file(const std::string& path, int object, const char* file) {
        // --raw-stream-data prints the stream without decoding its filters, so it must equal the
        // file from engine/fonts byte for byte.
        const auto stream =
            testing::tool_output({"qpdf", "--show-object=" + std::to_string(object), "--raw-stream-data", path});
        ASSERT_TRUE(stream);
        EXPECT_TRUE(*stream == testing::read_file(testing::source_dir() / "engine/fonts" / file)) << file;
    }

    fs::path dir_;
};

const std::vector<std::string> kLatin = {
    "Gr\xC3\xBC\xC3\x9F"
    "e aus K\xC3\xB6ln \xE2\x80\x94 10 \xE2\x82\xAC (\xE2\x80\x9Cquoted\xE2\x80\x9D) "
    "\xE2\x80\xA6 \xE2\x84\xA2",
    "\xC3\x80 la fa\xC3\xA7on de Ma\xC3\xAEtre Corbeau; 50% off [sic] {x} \\ back",
    "Plain ASCII: The quick brown fox jumps over the lazy dog.",
};
const std::vector<std::string> kGreekCyrillic = {
    "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5",
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!",
    "\xC5\x81\xC3\xB3"
    "d\xC5\xBA \xE2\x80\x94 \xC4\x8C"
    "esk\xC3\xBD \xC5\x99"
    "ad",
};
const std::vector<std::string> kCjk = {
    "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE6\xB5\x8B\xE8\xAF\x95",
    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82",
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8",
};

std::vector<std::string> joined(std::initializer_list<const std::vector<std::string>*> parts) {
    std::vector<std::string> all;
    for (const auto* part : parts) all.insert(all.end(), part->begin(), part->end());
    return all;
}

// Seed 7 makes the set repeatable. Data is up to 299 random bytes, and every third file also
// carries stream and endobj keywords. Names mix parentheses, spaces and backslashes, and include
// the index so they stay unique. MIME types cycle through nine entries, one empty and several with
// PDF delimiters. The first file is emptied, so a zero-length attachment is covered whenever count
// is above zero.
std::vector<Attachment> assorted_attachments(std::size_t count) {
    const char* types[] = {"application/pdf",          "text/plain", "application/x y", "text/x>>", "image/svg+xml",
                           "application/octet-stream", "",           "message/rfc822",  "a/(b)#%"};
    std::mt19937 random(7);
    std::vector<Attachment> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string data(random() % 300, '\0');
        for (char& c : data) c = static_cast<char>(random());
        if (i % 3 == 0) data += "\nendstream\nendobj\n";  // stream keywords inside the data
        std::string name = (i % 4 == 0   ? "Report ("
                            : i % 4 == 1 ? "a b\\c "
                            : i % 4 == 2 ? "Z_"
                                         : "x.") +
                           std::to_string(i) + (i % 2 == 0 ? ".bin" : ".txt");
        out.push_back({name, types[i % std::size(types)], data});
    }
    if (count > 0) out[0].data.clear();
    return out;
}

// Besides the title, PDF version and A4 page size, the font listing must show no embedded font,
// and pdfdetach must save nothing.
TEST_F(PdfOracle, LatinWithoutAttachments) {
    const std::string path = write_checked(build_document(kLatin, {},
                                                          "Gr\xC3\xBC\xC3\x9F"
                                                          "e \xE2\x80\x94 10 \xE2\x82\xAC \xE2\x84\xA2"));
    const auto info = testing::tool_output({"pdfinfo", "-enc", "UTF-8", path});
    ASSERT_TRUE(info);
    EXPECT_EQ(info_field(*info, "Title"), "Gr\xC3\xBC\xC3\x9F"
                                          "e \xE2\x80\x94 10 \xE2\x82\xAC \xE2\x84\xA2");
    EXPECT_EQ(info_field(*info, "PDF version"), "1.4");
    EXPECT_EQ(info_field(*info, "Page size"), "595.28 x 841.89 pts (A4)");
    // Every page names four fonts; unused embedded-font slots resolve to Helvetica.
    EXPECT_EQ(font_rows(path), (std::vector<std::string>{
                                   "Helvetica Type 1 WinAnsi no no no 3 0",
                                   "Helvetica-Bold Type 1 WinAnsi no no no 4 0",
                                   "Helvetica Type 1 WinAnsi no no no 9 0",
                                   "Helvetica Type 1 WinAnsi no no no 14 0",
                               }));
    expect_text(path, kLatin);
    expect_attachments(path, {});
}

// Uses one attachment with empty data. The third font row must be an embedded, not subset, CID
// TrueType font with a Unicode map, and object 5 must hold its file unchanged.
TEST_F(PdfOracle, GreekAndCyrillicWithOneAttachment) {
    const auto attachments = assorted_attachments(1);
    const std::string path = write_checked(build_document(kGreekCyrillic, attachments, "\xCE\xA9"));
    EXPECT_EQ(font_rows(path)[2], "DejaVuSans CID TrueType Identity-H yes no yes 9 0");
    EXPECT_EQ(font_rows(path)[3], "Helvetica Type 1 WinAnsi no no no 14 0");
    expect_font_file(path, 5, "DejaVuSans.ttf");
    expect_text(path, kGreekCyrillic);
    expect_attachments(path, attachments);
}

// Uses 1001 attachments and mixed lines. Both embedded-font slots must be filled, objects 5 and 10
// must hold their font files unchanged, and pdfdetach -list must report the full count.
TEST_F(PdfOracle, CjkAndMixedWithManyAttachments) {
    const auto attachments = assorted_attachments(1001);
    const auto lines = joined({&kCjk, &kLatin, &kGreekCyrillic, &kCjk});
    const std::string path = write_checked(build_document(lines, attachments, "\xE4\xB8\xAD (mixed)"));
    EXPECT_EQ(font_rows(path)[2], "DejaVuSans CID TrueType Identity-H yes no yes 9 0");
    EXPECT_EQ(font_rows(path)[3], "DroidSansFallback CID TrueType Identity-H yes no yes 14 0");
    expect_font_file(path, 5, "DejaVuSans.ttf");
    expect_font_file(path, 10, "DroidSansFallback.ttf");
    const auto info = testing::tool_output({"pdfinfo", "-enc", "UTF-8", path});
    ASSERT_TRUE(info);
    EXPECT_EQ(info_field(*info, "Title"), "\xE4\xB8\xAD (mixed)");
    expect_text(path, lines);
    expect_attachments(path, attachments);
    const auto list = testing::tool_output({"pdfdetach", "-list", path});
    ASSERT_TRUE(list);
    EXPECT_NE(list->find("1001 embedded files"), std::string::npos);
}

// Titles and attachment names keep every letter for readers: pdfinfo reads /Title,
// pdfdetach -list reads /UF.
TEST_F(PdfOracle, TitlesAndNamesKeepTheirLetters) {
    const std::string texts[] = {
        "Gr\xC3\xBC\xC3\x9F"
        "e aus K\xC3\xB6ln \xE2\x80\x94 10 \xE2\x82\xAC",                    // Latin
        "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",  // Greek
        "\xD0\xA1\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA.doc",              // Cyrillic
        "\xE4\xB8\xAD\xE6\x96\x87 (\xE6\x8A\xA5\xE5\x91\x8A).txt",           // CJK
        "Party \xF0\x9F\x8E\x89",                                            // emoji
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string path = write_checked(build_document({"x"}, {{text, "text/plain", "data"}}, text));
        const auto info = testing::tool_output({"pdfinfo", "-enc", "UTF-8", path});
        ASSERT_TRUE(info);
        EXPECT_EQ(info_field(*info, "Title"), text);
        // pdfdetach converts each half of a surrogate pair on its own, so the emoji name is
        // left to the unit test of the string.
        if (text.starts_with("Party")) continue;
        EXPECT_EQ(testing::tool_output({"pdfdetach", "-enc", "UTF-8", "-list", path}),
                  "1 embedded files\n1: " + text + "\n");
    }
}

// A viewer places each word where our measurement says the previous one ended: the
// Helvetica widths past 0x7F are the faces' own, not one width for all.
TEST_F(PdfOracle, WordsEndWhereMeasured) {
    // Each word starts at 48 on its own baseline, 20 points apart, as a Helvetica run with no
    // embedded font. Afterwards x is where write_text_run measured the word to end, and
    // pdftotext's xMax for that word must agree within 0.01 point.
    const std::vector<std::pair<std::uint8_t, std::string>> words = {
        {3, "\xE2\x80\x94\xE2\x80\x94\xE2\x80\xA6\xE2\x84\xA2"},  // em dashes, ellipsis, trade mark
        {4, "\xC3\x80\xC3\x86\xC5\x92\xC3\xA6\xC2\xBC"},          // A grave, AE, OE, ae, one quarter
        {3, "Wij\xC3\xA9"},
    };
    PdfDocument document = new_pdf_document();
    std::string content;
    std::vector<double> ends;
    for (auto [font, word] : words) {
        double x = 48;
        write_text_run(document, content, word, font, 10, x, 700 - 20 * static_cast<double>(ends.size()), false, 0);
        ends.push_back(x);
    }
    std::vector<std::uint64_t> images;
    finish_page(document, content, images);
    const std::string path = write_checked(finish_pdf(std::move(document), "widths"));
    const auto boxes = testing::tool_output({"pdftotext", "-bbox", path, "-"});
    ASSERT_TRUE(boxes);
    std::size_t at = 0;
    for (const double end : ends) {
        at = boxes->find("<word ", at);
        ASSERT_NE(at, std::string::npos);
        // Adding 6 skips the 'xMax="' prefix; the ++at below makes the next search start past this
        // word.
        const std::size_t x_max = boxes->find("xMax=\"", at) + 6;
        EXPECT_NEAR(std::stod(boxes->substr(x_max)), end, 0.01) << boxes->substr(at, 120);
        ++at;
    }
}

// At 54 lines per page, 400 lines need 8 pages, the last one holding 22.
TEST_F(PdfOracle, ManyPages) {
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i) lines.push_back("Line " + std::to_string(i) + " \xE4\xB8\xAD \xCE\xB1");
    const std::string path = write_checked(build_document(lines, {}, "pages"));
    const auto info = testing::tool_output({"pdfinfo", path});
    ASSERT_TRUE(info);
    EXPECT_EQ(info_field(*info, "Pages"), "8");
    expect_text(path, lines);
}

}  // namespace
}  // namespace brevane
