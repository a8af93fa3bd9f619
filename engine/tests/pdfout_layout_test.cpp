/*
 * These tests lay out sections into a fresh PdfDocument and then check what was written. They
 * inspect the page content streams with regexes and compare drawn operators, baselines and
 * positions, and they check object numbers, image dictionaries and the embedded-file list. Each
 * test calls new_pdf_document first, then lay_out once or more; object numbers and embedded files
 * keep growing across sections. The whole-file tests pass the document by move to finish_pdf,
 * write the bytes under the build directory, and read them back with qpdf, pdftotext, pdftoppm,
 * pdfimages and a python3 script. Those tests stop at their first assertion if the tools are not
 * installed.
 */
#include "pdfout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bytes.h"
#include "document.h"
#include "finish.h"
#include "pdf_objects.h"
#include "section.h"
#include "test_support.h"

namespace brevane {
namespace {

// Takes the section by value, so that a case can pass a braced record.
void lay_out(PdfDocument& document, SectionContent section) { lay_out_section(document, section); }

// The content stream of every page, in page order (the stream is the object just
// before its page).
std::vector<std::string> page_contents(const PdfDocument& document) {
    std::vector<std::string> contents;
    for (const std::uint64_t page : document.pages) {
        // stream_bytes yields the stored stream's raw bytes, which are copied into a string for
        // text comparison.
        const auto data = stream_bytes(document.stream_data.at(page - 1));
        contents.emplace_back(reinterpret_cast<const char*>(data.data()), data.size());
    }
    return contents;
}

// The baselines of the text objects of one page's content, in drawing order.
std::vector<std::string> baselines(const std::string& content) {
    std::vector<std::string> out;
    // The pattern captures the second Td operand, the y coordinate, of text objects that set a
    // font right before.
    static const std::regex kText(R"(Tf \S+ (\S+) Td)");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), kText); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1]);
    }
    return out;
}

TEST(LayOutSection, EmptySectionDrawsOnlyTheRule) {
    PdfDocument document = new_pdf_document();
    lay_out(document, {});
    // With nothing to draw, object 15 is the content stream and 16 the page. The Length of 45 is
    // the byte count of the single rule line, newline included.
    ASSERT_EQ(document.pages, (std::vector<std::uint64_t>{16}));
    EXPECT_EQ(document.objects.at(14), "<< /Length 45 >>");
    // The rule spans x 48.00 to 547.28, a text width of 499.28.
    EXPECT_EQ(page_contents(document), std::vector<std::string>{"0.6 G 0.5 w 48.00 784.89 m 547.28 784.89 l S\n"});
}

// The label gets ": " and the bold face F4. The value starts at 48 plus the bold width of "From:
// ", 31.11, which gives 79.11. The rule comes after the headers, 9 points below the last baseline.
TEST(LayOutSection, HeaderLabelInBoldAndValueBesideIt) {
    PdfDocument document = new_pdf_document();
    lay_out(document, {.header_lines = {{"From", "Alice"}}});
    const auto contents = page_contents(document);
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0],
              "BT /F4 10 Tf 48.00 780.89 Td (From: ) Tj ET\n"
              "BT /F3 10 Tf 79.11 780.89 Td (Alice) Tj ET\n"
              "0.6 G 0.5 w 48.00 771.89 m 547.28 771.89 l S\n");
}

// Continuation lines start at the left margin in the regular face. They are padded with spaces,
// one line step (13 points) lower. The counts agree with the bold label width divided by the
// 2.78-point space, rounded down: 31.11 / 2.78 gives 11, and 42.23 for "Subject: " gives 15.
TEST(LayOutSection, HeaderContinuationLinesAreIndented) {
    const struct { std::string_view label; std::size_t spaces; } cases[] = {{"From", 11}, {"Subject", 15}};
    std::string value;
    for (int i = 0; i < 40; ++i) value += "word" + std::to_string(i) + " ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PdfDocument document = new_pdf_document();
        lay_out(document, {.header_lines = {{std::string(c.label), value}}});
        const std::string content = page_contents(document).at(0);
        const std::string continuation = "BT /F3 10 Tf 48.00 767.89 Td (" + std::string(c.spaces, ' ') + "word";
        EXPECT_NE(content.find(continuation), std::string::npos) << content;
    }
}

// The body is split at line feeds. Each piece is a line, and an empty or blank one draws no text.
// The rule count includes the section's own separator rule, so a lone \x02 line gives 2.
TEST(LayOutSection, BodyPieces) {
    const struct { std::string_view body; std::vector<std::string> drawn; std::size_t rules; std::string_view why; } cases[] = {
        {"a\n\nb", {"(a)", "(b)"}, 1, "an empty piece is an empty line"},
        {" \t\r", {}, 1, "white space only is an empty line"},
        {"a\r\nb", {"(a\\015)", "(b)"}, 1, "a carriage return stays in its piece"},
        {"\x02", {}, 2, "a line that is the rule marker draws a rule"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PdfDocument document = new_pdf_document();
        lay_out(document, {.body = std::string(c.body)});
        const std::string content = page_contents(document).at(0);
        std::vector<std::string> drawn;
        // The lazy match ends at the first ")" that is followed by " Tj".
        static const std::regex kLiteral(R"(Td (\(.*?\)) Tj)");
        for (auto it = std::sregex_iterator(content.begin(), content.end(), kLiteral); it != std::sregex_iterator(); ++it) {
            drawn.push_back((*it)[1]);
        }
        EXPECT_EQ(drawn, c.drawn) << content;
        std::size_t rules = 0;
        // Each stroked line ends in " l S\n", so counting that suffix counts the rules.
        for (std::size_t at = content.find(" l S\n"); at != std::string::npos; at = content.find(" l S\n", at + 1)) ++rules;
        EXPECT_EQ(rules, c.rules);
    }
}

// \x01 splits a body line into a bold key and a regular value. The value starts at 48 plus the
// bold width of "Key" (722+556+556 = 1834, which gives 18.34). The first body baseline lies 17
// points below the rule.
TEST(LayOutSection, LabelMarkerInsideABodyLine) {
    PdfDocument document = new_pdf_document();
    lay_out(document, {.body = "Key\x01Value"});
    EXPECT_EQ(page_contents(document).at(0),
              "0.6 G 0.5 w 48.00 784.89 m 547.28 784.89 l S\n"
              "BT /F4 10 Tf 48.00 767.89 Td (Key) Tj ET\n"
              "BT /F3 10 Tf 66.34 767.89 Td (Value) Tj ET\n");
}

// The rule takes the first line slot, so page one holds 56 text baselines in 13-point steps:
// 767.89 − 55 × 13 = 52.89. The 57th line opens page two at 780.89.
TEST(LayOutSection, FiftySevenLinesPerPage) {
    PdfDocument document = new_pdf_document();
    std::string body;
    for (int i = 0; i < 56; ++i) body += "x\n";
    body += "x";  // the rule and 57 lines of text
    lay_out(document, {.body = body});
    const auto contents = page_contents(document);
    ASSERT_EQ(contents.size(), 2u);
    const auto first = baselines(contents[0]);
    ASSERT_EQ(first.size(), 56u);
    EXPECT_EQ(first.front(), "767.89");
    EXPECT_EQ(first.back(), "52.89");
    EXPECT_EQ(baselines(contents[1]), (std::vector<std::string>{"780.89"}));
}

// The heading's count, 3, comes from attachment_lines, not from the two attachments. Bytes \225
// and \227 are the Windows-1252 bullet and em dash. Lines stand 13 points apart, so "b" sits at
// 715.89 between the two checked lines.
TEST(LayOutSection, AttachmentList) {
    PdfDocument document = new_pdf_document();
    const std::vector<EmbeddedFileRef> attachments = {{"a.txt", 15}, {"b.pdf", 17}};
    lay_out(document, {.attachments = attachments, .attachment_lines = {"a.txt (text/plain, 3 bytes)", "b", "missing"}});
    const std::string content = page_contents(document).at(0);
    EXPECT_NE(content.find("BT /F4 10 Tf 48.00 741.89 Td (Attachments \\(3\\) \\227 embedded in this PDF \\(open the "
                           "attachments panel\\):) Tj ET\n"),
              std::string::npos)
        << content;
    EXPECT_NE(content.find("BT /F3 10 Tf 48.00 728.89 Td (\\225 a.txt \\(text/plain, 3 bytes\\)) Tj ET\n"), std::string::npos);
    EXPECT_NE(content.find("BT /F3 10 Tf 48.00 702.89 Td (\\225 missing) Tj ET\n"), std::string::npos);
    // Each attachment is recorded in order with the filespec object number it was given.
    ASSERT_EQ(document.embedded_files.size(), 2u);
    EXPECT_EQ(document.embedded_files[1].name, "b.pdf");
    EXPECT_EQ(document.embedded_files[1].filespec_object, 17u);
}

// The data holds only the JPEG start and end markers. Width, height and component count are passed
// alongside, so layout never needs to decode the image.
InlineImage jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t components = 3) {
    return {std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}, width, height, Jpeg{components}};
}

// Pixels are scaled by 0.75 (96 per inch to 72 points): 640 × 480 becomes 480 × 360. A wider image
// is scaled to 499.28, so 1000 × 500 becomes 499.28 × 249.64. The tall image's height is capped at
// 745.89, which puts its top at 35.00 + 745.89 = 780.89, the first baseline of a fresh page. Each
// image is named after its object number, here 15.
TEST(LayOutSection, ImagePlacement) {
    const struct { std::uint32_t width, height; std::string_view drawn; std::size_t page; std::string_view why; } cases[] = {
        {640, 480, "q 480.00 0 0 360.00 48.00 394.89 cm /Im15 Do Q\n", 0, "96 pixels per inch, 373 points below the last baseline"},
        {1000, 500, "q 499.28 0 0 249.64 48.00 505.25 cm /Im15 Do Q\n", 0, "scaled down to the text width"},
        {800, 2000, "q 499.28 0 0 745.89 48.00 35.00 cm /Im15 Do Q\n", 1, "capped in height on a page of its own"},
        {0, 10, "q 0.00 0 0 7.50 48.00 747.39 cm /Im15 Do Q\n", 0, "zero width keeps scale 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PdfDocument document = new_pdf_document();
        lay_out(document, {.images = {jpeg(c.width, c.height)}});
        const auto contents = page_contents(document);
        ASSERT_EQ(contents.size(), c.page + 1);
        EXPECT_TRUE(contents[c.page].ends_with(c.drawn)) << contents[c.page];
        // The last page's object lists the image under /XObject by its object number.
        EXPECT_NE(document.objects.at(document.pages.back() - 1).find("/XObject << /Im15 15 0 R >>"), std::string::npos);
    }
}

// A JPEG with 1, 3 or 4 components maps to DeviceGray, DeviceRGB or DeviceCMYK with DCTDecode. PNG
// data goes in as FlateDecode with predictor 15; Colors is the channel count and Columns the pixel
// width. Length is always the byte count of the data, which appears verbatim between stream and
// endstream.
TEST(LayOutSection, ImageObjects) {
    const struct { InlineImage image; std::string_view dictionary; } cases[] = {
        {jpeg(2, 3, 1), "/Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Length 4 >>"},
        {jpeg(2, 3, 4), "/ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode /Length 4 >>"},
        {jpeg(2, 3, 3), "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length 4 >>"},
        {{std::vector<std::uint8_t>{1, 2, 3}, 7, 1, Png{1, 8}},
         "/Width 7 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << "
         "/Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 7 >> /Length 3 >>"},
        {{std::vector<std::uint8_t>{1, 2, 3}, 7, 1, Png{3, 8}},
         "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << "
         "/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 7 >> /Length 3 >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dictionary);
        PdfDocument document = new_pdf_document();
        lay_out(document, {.images = {c.image}});
        const std::string object = testing::object_text(document, 15);
        EXPECT_TRUE(object.starts_with("<< /Type /XObject /Subtype /Image /Width ")) << object;
        const std::string stream(as_text(stream_bytes(c.image.data)));
        EXPECT_NE(object.find(std::string(c.dictionary) + "\nstream\n" + stream + "\nendstream"), std::string::npos) << object;
    }
}

TEST(LayOutSection, SectionsFollowEachOther) {
    PdfDocument document = new_pdf_document();
    lay_out(document, {.images = {jpeg(10, 10)}, .attachments = {{"one", 1}}});
    lay_out(document, {.images = {jpeg(10, 10), jpeg(20, 20)}, .attachments = {{"two", 2}, {"three", 3}}});
    // first section: image 15, content 16, page 17; second: images 18 and 19, content 20, page 21
    EXPECT_EQ(document.pages, (std::vector<std::uint64_t>{17, 21}));
    EXPECT_NE(document.objects.at(20).find("/XObject << /Im18 18 0 R /Im19 19 0 R >>"), std::string::npos);
    // Embedded files from both sections gather in one list, in call order.
    ASSERT_EQ(document.embedded_files.size(), 3u);
    EXPECT_EQ(document.embedded_files[0].name, "one");
    EXPECT_EQ(document.embedded_files[2].name, "three");
}


// ---------------------------------------------------------------------------
// Whole files, checked with independent readers

std::filesystem::path write_output(std::string_view name, const std::string& bytes) {
    // Files land in test-output under the build directory and stay there for inspection after the
    // run.
    const auto path = std::filesystem::path(BREVANE_BINARY_DIR) / "test-output" / name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Single quotes keep spaces in the path intact through the shell.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The names of `expected` (one per line) that are not in the text `extracted`. Both are
// compared without the directional marks that pdftotext wraps right-to-left text in and
// without the joiners (never drawn), and in compatibility form, so that presentation
// forms equal their letters. Marks must come back on their own letters.
std::string missing_names(const std::filesystem::path& expected, const std::filesystem::path& extracted) {
    // The script prints each expected name missing from the extracted text, so empty output means
    // all were found. When the command fails, the returned message makes the comparison with ""
    // fail.
    const auto out = testing::run_command(
        "/usr/bin/python3 -c \"import sys, unicodedata as u\n"
        "def norm(t): return u.normalize('NFKC', ''.join(c for c in t if not 0x202A <= ord(c) <= 0x202E\n"
        "    and c not in '\\u200c\\u200d'))\n"
        "text = norm(open(sys.argv[2], encoding='utf-8').read())\n"
        "for name in open(sys.argv[1], encoding='utf-8').read().splitlines():\n"
        "  if norm(name) not in text: print(name)\" " + quoted(expected) + " " + quoted(extracted));
    return out.value_or("python3 failed");
}

// Country names in nine languages and scripts, from Debian's iso-codes translations.
std::vector<std::string> country_name_lines() {
    // Eight translations plus the English line make the nine lines the test expects.
    const char* kLanguages[] = {"ar", "fa", "he", "el", "ru", "zh_CN", "ja", "ko"};
    const char* kCountries[] = {"Egypt", "Greece", "Israel", "Japan", "Russian Federation"};
    std::vector<std::string> lines;
    lines.push_back("Egypt, Greece, Israel, Japan, Russian Federation");
    for (const std::string language : kLanguages) {
        const auto catalogue = testing::run_command("msgunfmt /usr/share/locale/" + language + "/LC_MESSAGES/iso_3166-1.mo");
        // A missing catalogue is skipped here; the line-count assertion then fails.
        if (!catalogue) continue;
        std::string line;
        for (const std::string country : kCountries) {
            const std::string key = "msgid \"" + country + "\"\nmsgstr \"";
            const std::size_t at = catalogue->find(key);
            if (at == std::string::npos) continue;
            const std::size_t start = at + key.size();
            // The translation is taken from after msgstr up to the next double quote.
            line += (line.empty() ? "" : ", ") + catalogue->substr(start, catalogue->find('"', start) - start);
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(LayOutSection, ManyScriptsReadBackWithPdftotext) {
    ASSERT_TRUE(testing::tools_installed({"qpdf", "pdftotext", "pdftoppm", "msgunfmt"}));
    const std::vector<std::string> lines = country_name_lines();
    ASSERT_EQ(lines.size(), 9u) << "iso-codes translations missing";
    std::string body;
    for (const std::string& line : lines) body += line + "\n";
    // The joined word is added as its own body line and checked as a name, so a joiner may not
    // break it apart.
    const std::string persian = "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85";
    body += "Persian joiners: " + persian + "\n";
    // The subject joins the ar and ja lines, so a wrapped header line must carry these scripts
    // too.
    const std::string subject = lines[1] + " / " + lines[7];

    PdfDocument document = new_pdf_document();
    lay_out(document, {.header_lines = {{"From", "Brevane"}, {"Subject", subject}}, .body = body});
    const auto pdf = write_output("many-scripts.pdf", finish_pdf(std::move(document), "Many scripts"));

    EXPECT_TRUE(testing::run_command("qpdf --check " + quoted(pdf) + " >/dev/null").has_value());
    const auto text = testing::run_command("pdftotext -layout -enc UTF-8 " + quoted(pdf) + " -");
    ASSERT_TRUE(text.has_value());
    // '?' is what characters that no font covers print as, so any '?' means a gap in coverage.
    EXPECT_EQ(text->find('?'), std::string::npos) << "every character is covered";
    std::string names;  // name by name: wrapping may split a line at a comma
    for (const std::string& line : lines) {
        for (std::size_t start = 0; start < line.size();) {
            const std::size_t end = std::min(line.find(", ", start), line.size());
            names += line.substr(start, end - start) + "\n";
            // Skipping ", " ends the loop when no comma is left, because end is then the line's
            // size.
            start = end + 2;
        }
    }
    names += persian;
    EXPECT_EQ(missing_names(write_output("many-scripts-names.txt", names), write_output("many-scripts.txt", *text)), "")
        << *text;

    // replace_extension() drops ".pdf". pdftoppm with -singlefile adds ".png" to the name itself.
    const auto png = std::filesystem::path(pdf).replace_extension();
    ASSERT_TRUE(testing::run_command("pdftoppm -png -r 100 -singlefile " + quoted(pdf) + " " + quoted(png)).has_value());
    // A page image over 10000 bytes shows that more than a blank page was rendered.
    EXPECT_GT(std::filesystem::file_size(png.string() + ".png"), 10000u);
}

// The IDAT data of a PNG file, joined in order.
std::vector<std::uint8_t> png_idat(const std::vector<std::uint8_t>& file) {
    std::vector<std::uint8_t> data;
    // Walking starts after the 8-byte signature. Each chunk is a 4-byte big-endian length, a
    // 4-byte type, the data and a 4-byte CRC, hence the step of 12 + length.
    for (std::size_t p = 8; p + 8 <= file.size();) {
        const std::size_t length = std::size_t(file[p]) << 24 | std::size_t(file[p + 1]) << 16 | std::size_t(file[p + 2]) << 8 | file[p + 3];
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(p) + 4, file.begin() + static_cast<std::ptrdiff_t>(p) + 8);
        // The end is clamped so a truncated chunk cannot reach past the file.
        const std::size_t end = std::min(file.size(), p + 8 + length);
        if (type == "IDAT") data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(p + 8), file.begin() + static_cast<std::ptrdiff_t>(end));
        p += 12 + length;
    }
    return data;
}

// The images are laid out in the order listed and receive objects 15 to 19. Each listing row must
// report page 1, 8 bits per component, no interpolation, generation 0 and 96 pixels per inch,
// which matches the 0.75 scale. pdfimages reports the Flate-coded PNG data as "image".
TEST(LayOutSection, CorpusImagesReadBackWithPdfimages) {
    const auto corpus = testing::corpus_dir();
    ASSERT_TRUE(testing::tools_installed({"qpdf", "pdfimages"}));
    const auto images = corpus / "images";
    SectionContent section;
    section.images = {
        {testing::read_bytes(images / "jpeg/video-001.jpeg"), 150, 103, Jpeg{3}},
        {testing::read_bytes(images / "jpeg/video-005.gray.jpeg"), 150, 103, Jpeg{1}},
        {testing::read_bytes(images / "jpeg/video-001.cmyk.jpeg"), 150, 103, Jpeg{4}},
        {png_idat(testing::read_bytes(images / "png/pngsuite/basn0g08.png")), 32, 32, Png{1, 8}},
        {png_idat(testing::read_bytes(images / "png/pngsuite/basn2c08.png")), 32, 32, Png{3, 8}},
    };
    PdfDocument document = new_pdf_document();
    lay_out(document, section);
    const auto pdf = write_output("corpus-images.pdf", finish_pdf(std::move(document), "Images"));
    EXPECT_TRUE(testing::run_command("qpdf --check " + quoted(pdf) + " >/dev/null").has_value());
    const auto listing = testing::run_command("pdfimages -list " + quoted(pdf));
    ASSERT_TRUE(listing.has_value());
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    const std::regex kRow(R"(\n\s+1\s+\d+\s+image\s+(\d+)\s+(\d+)\s+(\w+)\s+(\d)\s+8\s+(\w+)\s+no\s+(\d+)\s+0\s+96\s+96)");
    std::vector<std::string> rows;
    for (auto it = std::sregex_iterator(listing->begin(), listing->end(), kRow); it != std::sregex_iterator(); ++it) {
        rows.push_back((*it)[1].str() + "x" + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str() + " " +
                       (*it)[5].str() + " obj " + (*it)[6].str());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"150x103 rgb 3 jpeg obj 15", "150x103 gray 1 jpeg obj 16",
                                              "150x103 cmyk 4 jpeg obj 17", "32x32 gray 1 image obj 18",
                                              "32x32 rgb 3 image obj 19"}))
        << *listing;
}

}  // namespace
}  // namespace brevane
