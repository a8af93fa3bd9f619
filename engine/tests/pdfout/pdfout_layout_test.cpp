/*
 * Runs lay_out on fresh documents and checks the page streams, object numbers and embedded-file
 * list it produces. Each test builds a document with new_pdf_document and lays out one section, or
 * two in the last test. It then reads the streams back through page_contents, often pulling out
 * baselines or Tj literals with regular expressions. The expected coordinates share one grid: a
 * rule from x 48 to 547.28 at 784.89, text starting at x 48, and a 13-point line advance.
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
#include "section_parts.h"
#include "test_support.h"

namespace brevane {
namespace {

using testing::lay_out;

// The content stream of every page, in page order (the stream is the object just
// before its page).
std::vector<std::string> page_contents(const PdfDocument& document) {
    std::vector<std::string> contents;
    for (const std::uint64_t page : document.pages) {
        const auto data = stream_bytes(document.stream_data.at(page - 1));
        contents.emplace_back(reinterpret_cast<const char*>(data.data()), data.size());
    }
    return contents;
}

// The baselines of the text objects of one page's content, in drawing order.
std::vector<std::string> baselines(const std::string& content) {
    std::vector<std::string> out;
    // The capture is the second Td operand, the y of each text object, so this relies on every
    // text object being written as 'Tf x y Td'.
    static const std::regex kText(R"(Tf \S+ (\S+) Td)");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), kText); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1]);
    }
    return out;
}

// An empty section draws only the top rule. That stream is 12 + 15 + 16 + 2 = 45 bytes, which the
// /Length at objects index 14 (object 15) must state, and the page is object 16.
TEST(LayOutSection, EmptySectionDrawsOnlyTheRule) {
    PdfDocument document = new_pdf_document();
    lay_out(document, {});
    ASSERT_EQ(document.pages, (std::vector<std::uint64_t>{16}));
    EXPECT_EQ(document.objects.at(14), "<< /Length 45 >>");
    EXPECT_EQ(page_contents(document), std::vector<std::string>{"0.6 G 0.5 w 48.00 784.89 m 547.28 784.89 l S\n"});
}

// 'From: ' is 611+389+611+889+333+278 = 3111 units in Helvetica-Bold, which is 31.11 points at
// size 10, so the value in F3 starts at 48 + 31.11 = 79.11. The header baseline is 780.89 and the
// rule sits 9 points under it.
TEST(LayOutSection, HeaderLabelInBoldAndValueBesideIt) {
    PdfDocument document = new_pdf_document();
    lay_out(document, {.header_lines = {{"From", "Alice"}}});
    const auto contents = page_contents(document);
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0], "BT /F4 10 Tf 48.00 780.89 Td (From: ) Tj ET\n"
                           "BT /F3 10 Tf 79.11 780.89 Td (Alice) Tj ET\n"
                           "0.6 G 0.5 w 48.00 771.89 m 547.28 771.89 l S\n");
}

// The 40-word value wraps onto 767.89, one 13-point advance down. The continuation is padded in
// the regular face to roughly the width of the bold label: 31.11 points for 'From: ' over a
// 2.78-point space is about 11.2, so 11 spaces, and 'Subject: ' at 42.23 points is about 15.2, so
// 15.
TEST(LayOutSection, HeaderContinuationLinesAreIndented) {
    const struct {
        std::string_view label;
        std::size_t spaces;
    } cases[] = {{"From", 11}, {"Subject", 15}};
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

// Each case compares the Tj literals in drawing order and the number of ' l S' endings that close
// rule paths; the top rule is one of them in every case.
TEST(LayOutSection, BodyPieces) {
    const struct {
        std::string_view body;
        std::vector<std::string> drawn;
        std::size_t rules;
        std::string_view why;
    } cases[] = {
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
        static const std::regex kLiteral(R"(Td (\(.*?\)) Tj)");
        for (auto it = std::sregex_iterator(content.begin(), content.end(), kLiteral); it != std::sregex_iterator();
             ++it) {
            drawn.push_back((*it)[1]);
        }
        EXPECT_EQ(drawn, c.drawn) << content;
        std::size_t rules = 0;
        for (std::size_t at = content.find(" l S\n"); at != std::string::npos; at = content.find(" l S\n", at + 1))
            ++rules;
        EXPECT_EQ(rules, c.rules);
    }
}

// The \x01 marker splits the line into a bold label and a regular value, with no colon or space
// added. 'Key' is 722+556+556 = 1834 units in bold, or 18.34 points, so 'Value' starts at 66.34.
// Body text begins at 767.89, 17 points below the rule.
TEST(LayOutSection, LabelMarkerInsideABodyLine) {
    PdfDocument document = new_pdf_document();
    lay_out(document, {.body = "Key\x01Value"});
    EXPECT_EQ(page_contents(document).at(0), "0.6 G 0.5 w 48.00 784.89 m 547.28 784.89 l S\n"
                                             "BT /F4 10 Tf 48.00 767.89 Td (Key) Tj ET\n"
                                             "BT /F3 10 Tf 66.34 767.89 Td (Value) Tj ET\n");
}

// Page one holds the rule and 56 of the 57 lines, with baselines from 767.89 down to 52.89 in 55
// steps of 13 (715 / 55). The 57th line opens page two at 780.89.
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

// The heading counts attachment_lines (3), not the embedded refs (2). Every line gets a bullet and
// sits 13 points below the one before ('b' is at 715.89). The refs go into embedded_files in
// order, keeping their filespec object numbers.
TEST(LayOutSection, AttachmentList) {
    PdfDocument document = new_pdf_document();
    const std::vector<EmbeddedFileRef> attachments = {{"a.txt", 15}, {"b.pdf", 17}};
    lay_out(document,
            {.attachments = attachments, .attachment_lines = {"a.txt (text/plain, 3 bytes)", "b", "missing"}});
    const std::string content = page_contents(document).at(0);
    EXPECT_NE(content.find("BT /F4 10 Tf 48.00 741.89 Td (Attachments \\(3\\) \\227 embedded in this PDF \\(open the "
                           "attachments panel\\):) Tj ET\n"),
              std::string::npos)
        << content;
    EXPECT_NE(content.find("BT /F3 10 Tf 48.00 728.89 Td (\\225 a.txt \\(text/plain, 3 bytes\\)) Tj ET\n"),
              std::string::npos);
    EXPECT_NE(content.find("BT /F3 10 Tf 48.00 702.89 Td (\\225 missing) Tj ET\n"), std::string::npos);
    ASSERT_EQ(document.embedded_files.size(), 2u);
    EXPECT_EQ(document.embedded_files[1].name, "b.pdf");
    EXPECT_EQ(document.embedded_files[1].filespec_object, 17u);
}

// The placement cases take their sizes from width and height alone; the payload is four fixed
// bytes.
InlineImage jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t components = 3) {
    return {std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}, width, height, Jpeg{components}};
}

// Sizes work out at 0.75 points per pixel, with the image top 13 points below 767.89, at 754.89.
// So 640 × 480 becomes 480 × 360, with its bottom at 394.89. At 1000 × 500 the 750-point width
// exceeds 499.28 (547.28 − 48), so the height scales by 499.28 / 750 to 249.64, with the bottom at
// 505.25. The 800 × 2000 image moves to page two, where its height is held to 745.89 from y 35. A
// zero width leaves 10 pixels as 7.5 points, with the bottom at 747.39.
TEST(LayOutSection, ImagePlacement) {
    const struct {
        std::uint32_t width, height;
        std::string_view drawn;
        std::size_t page;
        std::string_view why;
    } cases[] = {
        {640, 480, "q 480.00 0 0 360.00 48.00 394.89 cm /Im15 Do Q\n", 0,
         "96 pixels per inch, 373 points below the last baseline"},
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
        // Object 15 is the first number new_pdf_document leaves free, and the last page's
        // dictionary must list it under /XObject.
        EXPECT_NE(document.objects.at(document.pages.back() - 1).find("/XObject << /Im15 15 0 R >>"),
                  std::string::npos);
    }
}

// JPEG data keeps DCTDecode, with 1, 3 and 4 components mapped to gray, RGB and CMYK. Png data
// gets FlateDecode with predictor parameters: Colors follows the first Png field and Columns
// follows the width. In every case /Length is the byte count of the unchanged payload.
TEST(LayOutSection, ImageObjects) {
    const struct {
        InlineImage image;
        std::string_view dictionary;
    } cases[] = {
        {jpeg(2, 3, 1),
         "/Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Length 4 >>"},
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
        EXPECT_NE(object.find(std::string(c.dictionary) + "\nstream\n" + stream + "\nendstream"), std::string::npos)
            << object;
    }
}

// Object numbers carry on from one lay_out call to the next and embedded_files keeps growing. So
// the second page lists both of its images, and the three refs stay in call order.
TEST(LayOutSection, SectionsFollowEachOther) {
    PdfDocument document = new_pdf_document();
    lay_out(document, {.images = {jpeg(10, 10)}, .attachments = {{"one", 1}}});
    lay_out(document, {.images = {jpeg(10, 10), jpeg(20, 20)}, .attachments = {{"two", 2}, {"three", 3}}});
    // first section: image 15, content 16, page 17; second: images 18 and 19, content 20, page 21
    EXPECT_EQ(document.pages, (std::vector<std::uint64_t>{17, 21}));
    EXPECT_NE(document.objects.at(20).find("/XObject << /Im18 18 0 R /Im19 19 0 R >>"), std::string::npos);
    ASSERT_EQ(document.embedded_files.size(), 3u);
    EXPECT_EQ(document.embedded_files[0].name, "one");
    EXPECT_EQ(document.embedded_files[2].name, "three");
}

}  // namespace
}  // namespace brevane
