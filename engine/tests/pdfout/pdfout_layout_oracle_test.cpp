/*
 * Lays out sections into finished PDFs and checks them with qpdf and poppler tools. One PDF holds
 * country names in many scripts, taken from iso-codes translation catalogues. It is read back with
 * pdftotext, compared name by name through a Python normaliser, then rendered to PNG. The other
 * holds corpus JPEG and PNG images, and its pdfimages listing is matched row by row. Every output
 * file is kept under the build directory's test-output folder.
 */
#include "pdfout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bytes.h"
#include "finish.h"
#include "section_parts.h"
#include "test_support.h"

namespace brevane {
namespace {

using testing::lay_out;

// Creates the test-output folder as needed and overwrites any earlier file of that name.
std::filesystem::path write_output(std::string_view name, const std::string& bytes) {
    const auto path = std::filesystem::path(BREVANE_BINARY_DIR) / "test-output" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The names of `expected` (one per line) that are not in the text `extracted`. Both are
// compared without the directional marks that pdftotext wraps right-to-left text in and
// without the joiners (never drawn), and in compatibility form, so that presentation
// forms equal their letters. Marks must come back on their own letters.
std::string missing_names(const std::filesystem::path& expected, const std::filesystem::path& extracted) {
    // The script prints each name that is not found, one per line, so empty output means every
    // name came back. 0x202A to 0x202E are the embedding and override marks.
    const auto out = testing::tool_output(
        {"/usr/bin/python3", "-c",
         "import sys, unicodedata as u\n"
         "def norm(t): return u.normalize('NFKC', ''.join(c for c in t if not 0x202A <= ord(c) <= 0x202E\n"
         "    and c not in '\\u200c\\u200d'))\n"
         "text = norm(open(sys.argv[2], encoding='utf-8').read())\n"
         "for name in open(sys.argv[1], encoding='utf-8').read().splitlines():\n"
         "  if norm(name) not in text: print(name)",
         expected.string(), extracted.string()});
    // A non-empty fallback makes the comparison fail when python3 itself fails.
    return out.value_or("python3 failed");
}

// Country names in nine languages and scripts, from Debian's iso-codes translations.
std::vector<std::string> country_name_lines() {
    // Eight catalogues plus the English line give the nine lines the test expects.
    const char* kLanguages[] = {"ar", "fa", "he", "el", "ru", "zh_CN", "ja", "ko"};
    const char* kCountries[] = {"Egypt", "Greece", "Israel", "Japan", "Russian Federation"};
    std::vector<std::string> lines;
    lines.push_back("Egypt, Greece, Israel, Japan, Russian Federation");
    for (const std::string language : kLanguages) {
        const auto catalogue =
            testing::tool_output({"msgunfmt", "/usr/share/locale/" + language + "/LC_MESSAGES/iso_3166-1.mo"});
        // A missing catalogue is skipped, which leaves fewer than nine lines and fails the test's
        // count check.
        if (!catalogue) continue;
        std::string line;
        for (const std::string country : kCountries) {
            // Each translation is the text after `msgstr "` up to the next double quote.
            const std::string key = "msgid \"" + country + "\"\nmsgstr \"";
            const std::size_t at = catalogue->find(key);
            if (at == std::string::npos) continue;
            const std::size_t start = at + key.size();
            line += (line.empty() ? "" : ", ") + catalogue->substr(start, catalogue->find('"', start) - start);
        }
        lines.push_back(line);
    }
    return lines;
}

// The IDAT data of a PNG file, joined in order.
std::vector<std::uint8_t> png_idat(const std::vector<std::uint8_t>& file) {
    std::vector<std::uint8_t> data;
    // PNG chunks follow the 8-byte signature. Each has a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte CRC, hence the step of 12 + length. For example, a 13-byte chunk at p
    // puts the next one at p + 25.
    for (std::size_t p = 8; p + 8 <= file.size();) {
        const std::size_t length =
            std::size_t(file[p]) << 24 | std::size_t(file[p + 1]) << 16 | std::size_t(file[p + 2]) << 8 | file[p + 3];
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(p) + 4,
                               file.begin() + static_cast<std::ptrdiff_t>(p) + 8);
        // Clamped so that a truncated last chunk reads only to the end of the file.
        const std::size_t end = std::min(file.size(), p + 8 + length);
        if (type == "IDAT")
            data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(p + 8),
                        file.begin() + static_cast<std::ptrdiff_t>(end));
        p += 12 + length;
    }
    return data;
}

TEST(LayOutSection, ManyScriptsReadBackWithPdftotext) {
    ASSERT_TRUE(testing::tools_installed({"qpdf", "pdftotext", "pdftoppm", "msgunfmt"}));
    const std::vector<std::string> lines = country_name_lines();
    ASSERT_EQ(lines.size(), 9u) << "iso-codes translations missing";
    std::string body;
    for (const std::string& line : lines) body += line + "\n";
    const std::string persian = "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85";
    body += "Persian joiners: " + persian + "\n";
    // With all nine lines present, lines[1] is the Arabic line and lines[7] the Japanese one.
    const std::string subject = lines[1] + " / " + lines[7];

    PdfDocument document = new_pdf_document();
    lay_out(document, {.header_lines = {{"From", "Brevane"}, {"Subject", subject}}, .body = body});
    const auto pdf = write_output("many-scripts.pdf", finish_pdf(std::move(document), "Many scripts"));

    EXPECT_EQ(testing::run_tool({"qpdf", "--check", pdf.string()}).exit_code, 0);
    const auto text = testing::tool_output({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"});
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find('?'), std::string::npos) << "every character is covered";
    std::string names;  // name by name: wrapping may split a line at a comma
    for (const std::string& line : lines) {
        // Splits each line at `, `: "Egypt, Greece" gives "Egypt" then "Greece". At the last name
        // the end is the line size, so start passes the size and the loop ends.
        for (std::size_t start = 0; start < line.size();) {
            const std::size_t end = std::min(line.find(", ", start), line.size());
            names += line.substr(start, end - start) + "\n";
            start = end + 2;
        }
    }
    names += persian;
    EXPECT_EQ(missing_names(write_output("many-scripts-names.txt", names), write_output("many-scripts.txt", *text)), "")
        << *text;

    // Drops `.pdf`; pdftoppm with -singlefile appends `.png` itself.
    const auto png = std::filesystem::path(pdf).replace_extension();
    ASSERT_TRUE(testing::tool_output({"pdftoppm", "-png", "-r", "100", "-singlefile", pdf.string(), png.string()}));
    EXPECT_GT(std::filesystem::file_size(png.string() + ".png"), 10000u);
}

TEST(LayOutSection, CorpusImagesReadBackWithPdfimages) {
    const auto corpus = testing::corpus_dir();
    ASSERT_TRUE(testing::tools_installed({"qpdf", "pdfimages"}));
    const auto images = corpus / "images";
    SectionContent section;
    // Each image gives its data, width, height and format. The PNGs pass only their joined IDAT
    // data, with colour components and bit depth.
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
    EXPECT_EQ(testing::run_tool({"qpdf", "--check", pdf.string()}).exit_code, 0);
    const auto listing = testing::tool_output({"pdfimages", "-list", pdf.string()});
    ASSERT_TRUE(listing.has_value());
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    const std::regex kRow(
        R"(\n\s+1\s+\d+\s+image\s+(\d+)\s+(\d+)\s+(\w+)\s+(\d)\s+8\s+(\w+)\s+no\s+(\d+)\s+0\s+96\s+96)");
    std::vector<std::string> rows;
    for (auto it = std::sregex_iterator(listing->begin(), listing->end(), kRow); it != std::sregex_iterator(); ++it) {
        rows.push_back((*it)[1].str() + "x" + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str() + " " +
                       (*it)[5].str() + " obj " + (*it)[6].str());
    }
    // Object numbers 15 to 19 pin the images to the order of section.images.
    EXPECT_EQ(rows, (std::vector<std::string>{"150x103 rgb 3 jpeg obj 15", "150x103 gray 1 jpeg obj 16",
                                              "150x103 cmyk 4 jpeg obj 17", "32x32 gray 1 image obj 18",
                                              "32x32 rgb 3 image obj 19"}))
        << *listing;
}

}  // namespace
}  // namespace brevane
