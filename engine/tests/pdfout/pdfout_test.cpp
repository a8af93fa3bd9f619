// The document model, pages and text runs, embedded files and the finished file.
#include "pdfout.h"
#include "pdf_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "document.h"
#include "embedded_files.h"
#include "finish.h"
#include "fonts.h"
#include "measure.h"
#include "page.h"
#include "section_parts.h"
#include "test_support.h"

namespace brevane {
namespace {

// A new document holds fourteen reserved objects, and objects[i] is object i+1. Objects 1 and 2
// start empty and are filled by finish_pdf. Slots 3, 4, 9 and 14 hold Helvetica dictionaries until
// a font is drawn. As FontObjectsOfTheFontsDrawn shows, drawing the first embedded font fills
// slots 5 to 9 with its file, descriptor, CID font, ToUnicode stream and Type0 font. The second
// embedded font fills slots 10 to 14 in the same way.
TEST(PdfDocument, NewDocumentHoldsTheFixedSlots) {
    const PdfDocument document = new_pdf_document();
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const std::string bold = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>";
    // Pinning the byte counts makes a stray blank in either dictionary fail here, instead of only
    // shifting every offset in FinishPdf.EmptyDocument.
    EXPECT_EQ(helvetica.size(), 81u);
    EXPECT_EQ(bold.size(), 86u);
    // The first two entries are empty strings because the catalog and the page tree are written
    // only when the file is finished.
    const std::vector<std::string> expected = {"",     "",        helvetica, bold,   "null", "null", "null",
                                               "null", helvetica, "null",    "null", "null", "null", helvetica};
    EXPECT_EQ(document.objects, expected);
    EXPECT_TRUE(document.pages.empty());
    EXPECT_TRUE(document.embedded_files.empty());
    EXPECT_TRUE(document.used_glyphs.empty());
}

// add_object returns the 1-based number of the object it appends. After the fourteen fixed slots,
// the next number is 15.
TEST(PdfDocument, ObjectsAreNumberedInCreationOrder) {
    PdfDocument document = new_pdf_document();
    EXPECT_EQ(add_object(document, "<< /A 1 >>"), 15u);
    // A lone NUL byte is kept as a one-byte body, so bodies are handled as byte strings and not as
    // C strings.
    EXPECT_EQ(add_object(document, std::string("\0", 1)), 16u);
    // set_object takes an object number, so object 2 lands at index 1.
    set_object(document, 2, "<< /Type /Pages >>");
    EXPECT_EQ(document.objects[1], "<< /Type /Pages >>");
    // Index 15 is object 16, the NUL body added second.
    EXPECT_EQ(document.objects[15], std::string("\0", 1));
}

// A section with an attachment, an image and text in the embedded fonts, laid out after
// the mark, leaves no trace once rolled back: not an object, a page, a listed file, or a
// glyph that would pull a font into the file.
TEST(PdfDocument, RollingBackLeavesTheDocumentAsMarked) {
    // Each call embeds a file, then lays out a section that shows an image, lists the attachment
    // and draws the given text in the header and the body.
    const auto add_section = [](PdfDocument& document, std::string text) {
        const std::uint64_t file = embed_attachment(document, text + ".txt", "text/plain", text);
        testing::lay_out(document, {.header_lines = {{"Subject", text}},
                                    .body = text,
                                    .images = {{std::string("\xFF\xD8 jpeg"), 8, 8, Jpeg{3}}},
                                    .attachments = {{text + ".txt", file}},
                                    .attachment_lines = {text + ".txt"}});
    };
    PdfDocument document = new_pdf_document();
    add_section(document, "first \xCE\xA9");  // Omega: the first embedded font
    // The file finished before the mark is the reference that the rolled-back document must
    // reproduce byte for byte.
    const std::string before = finish_pdf(document, "T");
    DocumentMark mark = mark_document(document);
    add_section(document, "second \xCE\xA9 \xD0\x90 \xE4\xB8\x80");  // also Cyrillic A, and CJK: the second font
    // Without this guard, the test could pass even if the second section recorded no new glyphs,
    // and so it would prove nothing about glyphs.
    ASSERT_GT(document.used_glyphs.size(), mark.used_glyphs.size());
    roll_back_document(document, std::move(mark));
    // Comparing with == makes a failure print only the message, not both whole files.
    EXPECT_TRUE(finish_pdf(document, "T") == before) << "the file differs from the one finished at the mark";
}

// ---------------------------------------------------------------------------
// Pages and text runs

TEST(WriteTextRun, Helvetica) {
    PdfDocument document = new_pdf_document();
    std::string content;
    // With the flag false, é becomes the WinAnsi byte written as \351, the parentheses are
    // escaped, and the CJK character, which has no byte, becomes '?'.
    std::string run = "Caf\xC3\xA9 (x) \xE4\xB8\xAD";
    double x = 48;
    // The width must be measured first, because write_text_run consumes the run.
    const double width = measure_text(3, run, 10);
    write_text_run(document, content, run, 3, 10, x, 793.89, false, 0);
    EXPECT_EQ(content, "BT /F3 10 Tf 48.00 793.89 Td (Caf\\351 \\(x\\) ?) Tj ET\n");
    // write_text_run advances x by the measured width, so the next run starts where this one ends.
    EXPECT_DOUBLE_EQ(x, 48 + width);
    EXPECT_TRUE(run.empty());
    // Only embedded-font runs record glyphs, so Helvetica text leaves used_glyphs empty.
    EXPECT_TRUE(document.used_glyphs.empty());

    run = "b";
    // x now carries the advance of the first run. y = 0.005 shows that coordinates are printed
    // rounded to two decimals, while the size 9.5 keeps its own short form.
    write_text_run(document, content, run, 4, 9.5, x, 0.005, false, 0);
    EXPECT_TRUE(content.ends_with("BT /F4 9.5 Tf 96.34 0.01 Td (b) Tj ET\n")) << content;
}

TEST(WriteTextRun, EmptyRunWritesNothing) {
    PdfDocument document = new_pdf_document();
    std::string content;
    std::string run;
    double x = 12.5;
    // Even with the embedded flag on, an empty run emits no BT/ET pair, leaves x as it was and
    // records no glyph.
    write_text_run(document, content, run, 3, 10, x, 100, true, 1);
    EXPECT_EQ(content, "");
    EXPECT_EQ(x, 12.5);
}

TEST(WriteTextRun, EmbeddedFontDrawsGlyphIds) {
    PdfDocument document = new_pdf_document();
    std::string content;
    std::string run = "\xCE\xA9\xD0\x90\xE2\x80\x8B";  // Omega, Cyrillic A, zero-width space without glyph
    double x = 48;
    // With the flag true and font index 0, the run is drawn in /F9 as 2-byte glyph ids in hex. For
    // example, glyph 830 is 033E and glyph 933 is 03A5.
    write_text_run(document, content, run, 3, 10, x, 700, true, 0);
    EXPECT_EQ(content, "BT /F9 10 Tf 48.00 700.00 Td <033E03A5> Tj ET\n");
    // Only the two drawn glyphs advance x, by 7.64 and 6.84 at size 10. The character without a
    // glyph is dropped from both the content and the width.
    EXPECT_NEAR(x, 48 + 7.64 + 6.84, 1e-9);
    // used_glyphs maps a (font index, glyph id) pair to the code point that later goes into that
    // font's ToUnicode map.
    const std::map<FontGlyph, char32_t> expected = {{{0, 830}, 0x03A9}, {{0, 933}, 0x0410}};
    EXPECT_EQ(document.used_glyphs, expected);

    // U+66F4 and the compatibility ideograph U+F901 share a glyph: the first character names it.
    run = "\xE6\x9B\xB4\xEF\xA4\x81";
    // The last argument picks the embedded font: index 1 draws in /F10 and records glyphs under
    // font 1. Here x starts at 62.48, which is 48 + 7.64 + 6.84.
    write_text_run(document, content, run, 3, 12, x, 700, true, 1);
    EXPECT_TRUE(content.ends_with("BT /F10 12 Tf 62.48 700.00 Td <1B111B11> Tj ET\n")) << content;
    EXPECT_EQ(document.used_glyphs.at(FontGlyph{1, 6929}), 0x66F4u);
    run = "\xEF\xA4\x81";
    write_text_run(document, content, run, 3, 12, x, 700, true, 1);
    // A later run never overwrites an existing entry, so the glyph keeps the code point that first
    // named it.
    EXPECT_EQ(document.used_glyphs.at(FontGlyph{1, 6929}), 0x66F4u);
    // The total is three entries: two glyphs from font 0 and the one shared glyph from font 1.
    EXPECT_EQ(document.used_glyphs.size(), 3u);
}

TEST(FinishPage, WritesContentStreamAndPage) {
    PdfDocument document = new_pdf_document();
    std::string content = "BT ET\n";
    std::vector<std::uint64_t> images;
    // finish_page appends the content stream and then the page object, so here they are objects 15
    // and 16.
    finish_page(document, content, images);
    ASSERT_EQ(document.objects.size(), 16u);
    // Only the stream's dictionary is stored in objects. Its bytes are kept apart in stream_data
    // under the object's number, and /Length 6 counts "BT ET\n".
    EXPECT_EQ(document.objects[14], "<< /Length 6 >>");
    EXPECT_EQ(std::get<std::string>(document.stream_data.at(15)), "BT ET\n");
    // Every page lists all four font resources, whether or not it draws them.
    EXPECT_EQ(document.objects[15],
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F3 3 0 R "
              "/F4 4 0 R /F9 9 0 R /F10 14 0 R >> >> /Contents 15 0 R >>");
    EXPECT_EQ(document.pages, std::vector<std::uint64_t>{16});
    // content is cleared so that the caller can start the next page in the same string.
    EXPECT_TRUE(content.empty());

    // Objects 17 to 19 are created here, and the page refers only to the two numbers passed in
    // images.
    add_object(document, "<< /Image 17 >>");
    add_object(document, "<< /Other >>");
    add_object(document, "<< /Image 19 >>");
    content = "q Q\n";
    // Image resources are named after their object numbers, /Im17 and /Im19. Object 18 is left out
    // because it is not listed.
    images = {17, 19};
    finish_page(document, content, images);
    // The new content stream is object 20 at index 19, and its page is object 21 at index 20.
    EXPECT_EQ(document.objects[20],
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F3 3 0 R "
              "/F4 4 0 R /F9 9 0 R /F10 14 0 R >> /XObject << /Im17 17 0 R /Im19 19 0 R >> >> /Contents 20 0 R >>");
    EXPECT_EQ(document.pages, (std::vector<std::uint64_t>{16, 21}));
    // Like content, the list of images is cleared once the page is written.
    EXPECT_TRUE(images.empty());
}

TEST(FinishPage, EmptyContentWritesNothing) {
    PdfDocument document = new_pdf_document();
    std::string content;
    std::vector<std::uint64_t> images = {17};
    // Empty content means there is no page at all. No object is added, and images stays untouched
    // for the caller.
    finish_page(document, content, images);
    EXPECT_EQ(document.objects.size(), 14u);
    EXPECT_TRUE(document.pages.empty());
    EXPECT_EQ(images, std::vector<std::uint64_t>{17});
}

// ---------------------------------------------------------------------------
// Embedded files

TEST(EmbedAttachment, Objects) {
    // Each case gives the expected embedded-file stream, object 15, and the filespec, object 16,
    // that refers to it.
    const struct {
        std::string name, mime, data, file_object, filespec, why;
    } cases[] = {
        {"a.pdf", "application/pdf", "%PDF",
         "<< /Type /EmbeddedFile /Subtype /application#2Fpdf /Length 4 /Params << /Size 4 >> >>\nstream\n%PDF\nendstream",
         "<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /EF << /F 15 0 R >> >>", "plain file"},
        {"e", "text/plain", "",
         "<< /Type /EmbeddedFile /Subtype /text#2Fplain /Length 0 /Params << /Size 0 >> >>\nstream\n\nendstream",
         "<< /Type /Filespec /F (e) /UF (e) /EF << /F 15 0 R >> >>", "empty file"},
        {"x", "a/b/c", "1",
         "<< /Type /EmbeddedFile /Subtype /a#2Fb#2Fc /Length 1 /Params << /Size 1 >> >>\nstream\n1\nendstream",
         "<< /Type /Filespec /F (x) /UF (x) /EF << /F 15 0 R >> >>", "every slash escaped"},
        {"x", "octet", "1",
         "<< /Type /EmbeddedFile /Subtype /octet /Length 1 /Params << /Size 1 >> >>\nstream\n1\nendstream",
         "<< /Type /Filespec /F (x) /UF (x) /EF << /F 15 0 R >> >>", "no slash, not lower-cased"},
        {"x", "application/x y", "1",
         "<< /Type /EmbeddedFile /Subtype /application#2Fx#20y /Length 1 /Params << /Size 1 >> >>\nstream\n1\nendstream",
         "<< /Type /Filespec /F (x) /UF (x) /EF << /F 15 0 R >> >>", "a blank would end the name"},
        {"x", std::string("text/x>>(#%\0\xC3\xA9", 14), "1",
         "<< /Type /EmbeddedFile /Subtype /text#2Fx#3E#3E#28#23#25#C3#A9 /Length 1 /Params << /Size 1 >> >>\nstream\n1\nendstream",
         "<< /Type /Filespec /F (x) /UF (x) /EF << /F 15 0 R >> >>", "delimiters and high bytes escaped, NUL dropped"},
        {"r\xC3\xA9sum\xC3\xA9 (1)\\.txt", "text/plain", "1",
         "<< /Type /EmbeddedFile /Subtype /text#2Fplain /Length 1 /Params << /Size 1 >> >>\nstream\n1\nendstream",
         "<< /Type /Filespec /F (r_sum_ \\(1\\)\\\\.txt) /UF <FEFF007200E90073007500"
         "6D00E90020002800310029005C002E007400780074> /EF << /F 15 0 R >> >>",
         "/F: one '_' per non-ASCII character, escaped; /UF: the whole name in UTF-16BE"},
        {"a\tb\xF0\x9F\x93\x8E", "text/plain", "1",
         "<< /Type /EmbeddedFile /Subtype /text#2Fplain /Length 1 /Params << /Size 1 >> >>\nstream\n1\nendstream",
         "<< /Type /Filespec /F (a_b_) /UF <FEFF006100090062D83DDCCE> /EF << /F 15 0 R >> >>",
         "a control character and a surrogate pair"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PdfDocument document = new_pdf_document();
        // embed_attachment returns the filespec's number, which is 16 in a fresh document, not the
        // number of the file stream.
        EXPECT_EQ(embed_attachment(document, c.name, c.mime, c.data), 16u);
        ASSERT_EQ(document.objects.size(), 16u);
        EXPECT_EQ(testing::object_text(document, 15), c.file_object);
        EXPECT_EQ(document.objects[15], c.filespec);
        // Embedding does not list the file in the name tree. The caller adds it to embedded_files,
        // as FinishPdf.PagesAttachmentsAndInformation does.
        EXPECT_TRUE(document.embedded_files.empty());
    }
}

TEST(AsciiFileName, OneByteForEachCharacter) {
    // Each UTF-8 character, of any length, becomes exactly one byte. Printable ASCII stays as it
    // is, and a tab, DEL or non-ASCII character becomes '_'. Here "a", CJK, tab, "b", "~", DEL
    // gives "a__b~_".
    EXPECT_EQ(ascii_file_name("a\xE4\xB8\xAD\tb~\x7F"), "a__b~_");
    EXPECT_EQ(ascii_file_name(""), "");
}

TEST(BuildNameTree, SortsAndKeysByPosition) {
    const std::vector<EmbeddedFileRef> files = {
        {"b.txt", 20},        {"B.txt", 22},        {"a.txt", 26}, {"a.txt", 24},
        {"\xC3\xA9.txt", 28}, {"\xE4\xB8\xAD", 30}, {"a", 32},
    };
    // Entries are sorted by name byte by byte, so "B.txt" comes before "a". Equal names fall back
    // to object number, 24 before 26. Each key is prefixed with its position, so duplicate names
    // get distinct keys, and non-ASCII is written as in a simple-font string.
    EXPECT_EQ(build_name_tree(files),
              "<< /Names [(000-B.txt) 22 0 R (001-a) 32 0 R (002-a.txt) 24 0 R (003-a.txt) 26 0 R "
              "(004-b.txt) 20 0 R (005-\\351.txt) 28 0 R (006-?) 30 0 R] >>");
}

TEST(BuildNameTree, KeysStaySortedPastOneThousandFiles) {
    for (const std::size_t count : {1000u, 1001u, 10001u}) {
        SCOPED_TRACE(count);
        std::vector<EmbeddedFileRef> files;
        // All files share one name, so only the position prefix can keep the keys distinct and
        // ordered.
        for (std::size_t i = 0; i < count; ++i) files.push_back({"f", 15 + 2 * i});
        const std::string tree = build_name_tree(files);
        std::vector<std::string> keys;
        // The keys are read from between parentheses, which works because the names here contain
        // none.
        for (std::size_t at = tree.find('('); at != std::string::npos; at = tree.find('(', at + 1))
            keys.push_back(tree.substr(at + 1, tree.find(')', at) - at - 1));
        ASSERT_EQ(keys.size(), count);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        // The prefix width is the digit count of the last position. With 1001 files the last
        // position is 1000, so every key is padded to four digits ("0000-f"). With 1000 files the
        // last position is 999, so three digits are used.
        EXPECT_EQ(keys.front(), count > 1000 ? std::string(std::to_string(count - 1).size(), '0') + "-f" : "000-f");
    }
    EXPECT_EQ(format_name_tree_entry(7, 3, {"n", 40}), "(007-n) 40 0 R");
    // The width is only a minimum: position 1000 at width 3 prints in full.
    EXPECT_EQ(format_name_tree_entry(1000, 3, {"n", 40}), "(1000-n) 40 0 R");
}

// ---------------------------------------------------------------------------
// The finished file

// The body of object `number` of a finished file, found through its cross-reference
// table; checks the header, every offset, /Size, startxref and the end of the file.
std::vector<std::string> read_objects(const std::string& file) {
    std::vector<std::string> objects;
    EXPECT_TRUE(file.starts_with("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    EXPECT_TRUE(file.ends_with("\n%%EOF\n"));
    const std::size_t startxref = file.rfind("startxref\n");
    // "startxref\n" is ten bytes, and the offset of the cross-reference section follows it.
    const std::size_t xref = std::stoull(file.substr(startxref + 10));
    EXPECT_EQ(file.compare(xref, 7, "xref\n0 "), 0);
    // The number after "0 " is /Size, which includes the free entry 0, so one less is the count of
    // real objects.
    const std::size_t count = std::stoull(file.substr(xref + 7)) - 1;
    const std::size_t entries = file.find('\n', xref + 7) + 1;
    // Each entry is exactly twenty bytes, so entry n lies at entries + 20 * n.
    EXPECT_EQ(file.substr(entries, 20), "0000000000 65535 f \n");
    for (std::size_t n = 1; n <= count; ++n) {
        const std::string entry = file.substr(entries + 20 * n, 20);
        EXPECT_EQ(entry.substr(10), " 00000 n \n");
        const std::size_t offset = std::stoull(entry.substr(0, 10));
        const std::string opening = std::to_string(n) + " 0 obj\n";
        EXPECT_EQ(file.compare(offset, opening.size(), opening), 0) << n;
        const std::size_t body = offset + opening.size();
        // Each object must end exactly where the next object's offset begins, and the last one
        // where the xref begins. This also proves that no stray bytes lie between objects.
        const std::size_t end = n < count ? std::stoull(file.substr(entries + 20 * (n + 1), 10)) : xref;
        // "\nendobj\n" is eight bytes, and it is cut off so that only the body is returned.
        EXPECT_EQ(file.compare(end - 8, 8, "\nendobj\n"), 0) << n;
        objects.push_back(file.substr(body, end - 8 - body));
    }
    const std::string trailer = file.substr(entries + 20 * (count + 1));
    // The trailer must name object 1 as the root and the last object as /Info.
    EXPECT_TRUE(trailer.starts_with("trailer\n<< /Size " + std::to_string(count + 1) + " /Root 1 0 R /Info " +
                                    std::to_string(count) + " 0 R >>\nstartxref\n"))
        << trailer;
    return objects;
}

// Every stream's /Length counts exactly the bytes between "stream\n" and "\nendstream":
// a checker may accept a length one short that lands on the line feed.
void expect_stream_lengths_exact(const std::vector<std::string>& objects) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::string& body = objects[i];
        const std::size_t stream = body.find(">>\nstream\n");
        if (stream == std::string::npos) continue;
        const std::size_t length_at = body.find("/Length ");
        ASSERT_LT(length_at, stream) << i + 1;
        const std::size_t length = std::stoull(body.substr(length_at + 8));
        // ">>\nstream\n" is ten bytes and so is "\nendstream". For example, a body of 25 bytes
        // with the marker at 3 leaves 25 - 13 - 10 = 2 data bytes.
        EXPECT_EQ(body.size() - (stream + 10) - 10, length) << "object " << i + 1;
        EXPECT_TRUE(body.ends_with("\nendstream")) << i + 1;
    }
}

TEST(FinishPdf, EmptyDocument) {
    // Object 1 sits at offset 15 because the header is 9 + 1 + 4 + 1 bytes. Object 2 follows at 15
    // + 8 + 33 + 8 = 64. The unused slots are written as null, and the page tree has no kids.
    const std::string expected =
        "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
        "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n"
        "4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>\nendobj\n"
        "5 0 obj\nnull\nendobj\n6 0 obj\nnull\nendobj\n7 0 obj\nnull\nendobj\n8 0 obj\nnull\nendobj\n"
        "9 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n"
        "10 0 obj\nnull\nendobj\n11 0 obj\nnull\nendobj\n12 0 obj\nnull\nendobj\n13 0 obj\nnull\nendobj\n"
        "14 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n"
        "15 0 obj\n<< /Title (T) /Producer (Kestrow Trading Ltd - email to PDF spike) >>\nendobj\n"
        "xref\n0 16\n0000000000 65535 f \n"
        "0000000015 00000 n \n0000000064 00000 n \n0000000116 00000 n \n0000000213 00000 n \n"
        "0000000315 00000 n \n0000000335 00000 n \n0000000355 00000 n \n0000000375 00000 n \n"
        "0000000395 00000 n \n0000000492 00000 n \n0000000513 00000 n \n0000000534 00000 n \n"
        "0000000555 00000 n \n0000000576 00000 n \n0000000674 00000 n \n"
        "trailer\n<< /Size 16 /Root 1 0 R /Info 15 0 R >>\nstartxref\n760\n%%EOF\n";
    const std::string file = finish_pdf(new_pdf_document(), "T");
    EXPECT_EQ(file, expected);
    // Calling read_objects as well checks that the expected text itself is consistent, offset by
    // offset.
    read_objects(file);
}

TEST(FinishPdf, PagesAttachmentsAndInformation) {
    PdfDocument document = new_pdf_document();
    // Each attachment adds a stream and a filespec, so the filespecs are 16 and 18, the pages are
    // 20 and 22, the name tree is 23 and the information dictionary is 24.
    const std::uint64_t a = embed_attachment(document, "b.txt", "text/plain", "B");
    const std::uint64_t b = embed_attachment(document, "a.txt", "text/plain", "A");
    // The files are listed in the opposite order to their names, so the name tree must sort them.
    document.embedded_files = {{"b.txt", a}, {"a.txt", b}};
    for (int page = 0; page < 2; ++page) {
        std::string content = "BT ET\n";
        std::vector<std::uint64_t> images;
        finish_page(document, content, images);
    }
    // In the title, é becomes \351 and € becomes \240, its PDFDocEncoding byte, and the
    // parentheses are escaped.
    const auto objects = read_objects(finish_pdf(std::move(document), "R\xC3\xA9: (1) \xE2\x82\xAC"));
    ASSERT_EQ(objects.size(), 24u);
    // The catalog gains /Names and /PageMode only because files are listed.
    EXPECT_EQ(objects[0],
              "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 23 0 R >> /PageMode /UseAttachments >>");
    EXPECT_EQ(objects[1], "<< /Type /Pages /Kids [20 0 R 22 0 R] /Count 2 >>");
    EXPECT_EQ(objects[22], "<< /Names [(000-a.txt) 18 0 R (001-b.txt) 16 0 R] >>");
    EXPECT_EQ(objects[23], "<< /Title (R\\351: \\(1\\) \\240) /Producer (Kestrow Trading Ltd - email to PDF spike) >>");
    // No font was drawn, so slots 5 to 14 are written exactly as a new document holds them.
    for (std::size_t slot = 5; slot <= 14; ++slot) EXPECT_EQ(objects[slot - 1], new_pdf_document().objects[slot - 1]);
    expect_stream_lengths_exact(objects);
}

TEST(FinishPdf, FontObjectsOfTheFontsDrawn) {
    PdfDocument document = new_pdf_document();
    std::string content;
    std::string run = "\xCE\xA9\xD0\x90\xCE\xA9";  // Omega, Cyrillic A, Omega
    double x = 0;
    // Drawing with font index 0 records two glyphs, which makes finish_pdf fill slots 5 to 9 with
    // the first embedded font.
    write_text_run(document, content, run, 3, 10, x, 0, true, 0);
    std::vector<std::uint64_t> images;
    finish_page(document, content, images);
    const auto objects = read_objects(finish_pdf(std::move(document), ""));
    const auto& dejavu = embedded_fonts()[0];
    const std::string length = std::to_string(dejavu.data.size());
    // /Length and /Length1 are both the size of the raw font data, so the whole font file is
    // stored as it is.
    ASSERT_TRUE(objects[4].starts_with("<< /Length " + length + " /Length1 " + length + " >>\nstream\n"));
    // The font bytes must end just before the ten bytes of "\nendstream".
    EXPECT_EQ(objects[4].compare(objects[4].size() - dejavu.data.size() - 10, dejavu.data.size(),
                                 reinterpret_cast<const char*>(dejavu.data.data()), dejavu.data.size()),
              0)
        << "the font file, unchanged";
    EXPECT_EQ(objects[5], "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                          "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 5 0 R >>");
    // /W lists only the glyphs drawn. The glyph drawn twice appears once, and all other glyphs
    // take /DW.
    EXPECT_EQ(objects[6],
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 /W [830 [764] 933 [684]] "
              "/CIDToGIDMap /Identity >>");
    // One bfchar entry per used glyph, in glyph-id order, maps each glyph back to the code point
    // recorded for it.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n/CMapName /DejaVuSans-UCS def\n"
        "/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n2 beginbfchar\n"
        "<033E> <03A9>\n<03A5> <0410>\nendbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    EXPECT_EQ(objects[7], "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream");
    EXPECT_EQ(objects[8],
              "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [7 0 R] "
              "/ToUnicode 8 0 R >>");
    // The second embedded font was not drawn, so its slots stay as in a new document.
    for (std::size_t slot = 10; slot <= 14; ++slot) EXPECT_EQ(objects[slot - 1], new_pdf_document().objects[slot - 1]);
    EXPECT_EQ(objects.back(), "<< /Title () /Producer (Kestrow Trading Ltd - email to PDF spike) >>");
    expect_stream_lengths_exact(objects);
}

TEST(FinishPdf, OnlyTheSecondFontDrawn) {
    PdfDocument document = new_pdf_document();
    // Glyphs are put straight into used_glyphs without drawing. try_emplace keeps the first code
    // point for each glyph, as write_text_run does.
    for (char32_t ch = 0x4E00; ch < 0x4E00 + 150; ++ch) document.used_glyphs.try_emplace(*find_glyph(ch), ch);
    const auto objects = read_objects(finish_pdf(std::move(document), "t"));
    // Only the second font was used, so the first font's slots are left as in a new document.
    for (std::size_t slot = 5; slot <= 9; ++slot) EXPECT_EQ(objects[slot - 1], new_pdf_document().objects[slot - 1]);
    EXPECT_TRUE(objects[9].starts_with("<< /Length " + std::to_string(embedded_fonts()[1].data.size())));
    EXPECT_NE(
        objects[10].find("/FontBBox [-20 -238 1004 902] /ItalicAngle 0 /Ascent 1043 /Descent -266 /CapHeight 715"),
        std::string::npos);
    // /W must begin with the glyph of U+4E00 at width 1000.
    EXPECT_NE(objects[11].find("/DW 1000 /W [" + std::to_string(find_glyph(0x4E00)->glyph_id) + " [1000] "),
              std::string::npos);
    const std::string& cmap = objects[12];
    EXPECT_NE(cmap.find("\n150 beginbfchar\n"), std::string::npos);
    // All 150 entries must fall in one bfchar block. Splitting them into several blocks would add
    // the end and begin lines of each block and change the count.
    EXPECT_EQ(std::count(cmap.begin(), cmap.end(), '\n'), (15 + 150 - 1) + 3)
        << "one block of 165 lines; the stream framing adds three";
    EXPECT_TRUE(objects[13].starts_with("<< /Type /Font /Subtype /Type0 /BaseFont /DroidSansFallback "));
}

TEST(FinishPdf, TitleInPdfDocEncoding) {
    const struct {
        std::string title, written, why;
    } cases[] = {
        {"Re: (draft) \\ x", "(Re: \\(draft\\) \\\\ x)", "delimiters escaped"},
        {"\xE2\x80\x94\xE2\x80\xA2\xE2\x84\xA2", "(\\204\\200\\222)", "dash, bullet, trade mark"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "<FEFF4E2D6587>", "outside PDFDocEncoding: UTF-16BE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from a new document, so the title is always the last object.
        const auto objects = read_objects(finish_pdf(new_pdf_document(), c.title));
        EXPECT_EQ(objects.back(),
                  "<< /Title " + c.written + " /Producer (Kestrow Trading Ltd - email to PDF spike) >>");
    }
}

}  // namespace
}  // namespace brevane
