// The finished file: font objects, page tree, name tree, information dictionary and
// catalog, then every object, the cross-reference table and the trailer.
#include "finish.h"

#include <utility>

#include "ascii.h"
#include "bytes.h"
#include "document.h"
#include "embedded_files.h"
#include "fonts.h"
#include "numbers.h"
#include "truetype.h"
#include "winansi.h"
namespace brevane {
namespace {

// The header's length is where the first object's offset starts, so any change to it moves every
// entry of the cross-reference table.
constexpr std::string_view kFileHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
constexpr std::string_view kProducer = "Kestrow Trading Ltd - email to PDF spike";
// Each cross-reference line is ten digits, a space, five digits, a space, a letter, a space and a
// line feed, as in "0000000000 65535 f \n": 10+1+5+1+1+1+1 = 20 bytes.
constexpr std::size_t kXrefEntrySize = 20;

// Starts at the key for this font with glyph 0 and stops at the first key of another font, so it
// takes one contiguous stretch of the ordered map; the /W array and the ToUnicode map both follow
// this order.
std::vector<std::pair<std::uint16_t, char32_t>> collect_font_glyphs(const PdfDocument& document,
                                                                    std::uint8_t font_index) {
    std::vector<std::pair<std::uint16_t, char32_t>> glyphs;
    for (auto it = document.used_glyphs.lower_bound(FontGlyph{font_index, 0});
         it != document.used_glyphs.end() && it->first.font_index == font_index; ++it) {
        glyphs.emplace_back(it->first.glyph_id, it->second);
    }
    return glyphs;
}

// The generation is always 0, so object 7 is written as "7 0 R".
void append_object_ref(std::string& out, std::uint64_t number) {
    append_integer(out, static_cast<std::int64_t>(number));
    out += " 0 R";
}

// Builds a CMap with a two-byte code space covering every Identity-H glyph id, and one bfchar
// entry for each glyph that the document drew.
std::string to_unicode_cmap(const EmbeddedFont& font, const std::vector<std::pair<std::uint16_t, char32_t>>& glyphs) {
    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n/CMapName /";
    cmap += font.base_font;
    cmap += "-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // The count written here must equal the number of entries that follow, so it is taken from the
    // same vector the loop walks.
    append_integer(cmap, static_cast<std::int64_t>(glyphs.size()));
    cmap += " beginbfchar\n";
    // Each entry maps a glyph id, as four hex digits, to the character recorded with it; glyph
    // 0x24 drawn for 'A' gives "<0024> <0041>".
    for (const auto& [glyph, ch] : glyphs) {
        cmap += '<';
        append_hex(cmap, glyph, 4);
        cmap += "> <";
        append_utf16be_hex(cmap, ch);  // ToUnicode maps are UTF-16BE
        cmap += ">\n";
    }
    cmap += "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    return cmap;
}

// The five objects of an embedded font that the document drew with, in its fixed slots;
// the font file itself is borrowed, not copied.
void write_font_objects(PdfDocument& document, const EmbeddedFont& font,
                        const std::vector<std::pair<std::uint16_t, char32_t>>& glyphs) {
    // The font fills slots first to first+4 in this order: font file, descriptor, CID font,
    // ToUnicode, then Type0.
    const std::uint64_t first = font.first_object;
    std::string length;
    append_integer(length, static_cast<std::int64_t>(font.data.size()));
    // The body holds only the dictionary, and the font data goes into stream_data, which serialise
    // wraps in stream and endstream; the data is unfiltered, so /Length and /Length1 are both its
    // full size.
    set_object(document, first, "<< /Length " + length + " /Length1 " + length + " >>");
    document.stream_data.insert_or_assign(first, font.data);

    const FontDescriptorMetrics metrics = read_descriptor_metrics(font.data);
    std::string descriptor = "<< /Type /FontDescriptor /FontName /";
    descriptor += font.base_font;
    descriptor += " /Flags 32 /FontBBox [";
    for (std::size_t i = 0; i < metrics.bbox.size(); ++i) {
        if (i > 0) descriptor += ' ';
        append_integer(descriptor, metrics.bbox[i]);
    }
    descriptor += "] /ItalicAngle 0 /Ascent ";
    append_integer(descriptor, metrics.ascent);
    descriptor += " /Descent ";
    append_integer(descriptor, metrics.descent);
    descriptor += " /CapHeight ";
    append_integer(descriptor, metrics.cap_height);
    descriptor += " /StemV 80 /FontFile2 ";
    append_object_ref(descriptor, first);
    descriptor += " >>";
    set_object(document, first + 1, std::move(descriptor));

    std::string cid_font = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /";
    cid_font += font.base_font;
    cid_font += " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    append_object_ref(cid_font, first + 1);
    cid_font += " /DW ";
    append_integer(cid_font, font.default_width);
    cid_font += " /W [";
    // Writes one "gid [width]" group for each glyph, such as "36 [684]", and falls back to the
    // font's default width when the advance can't be read.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (i > 0) cid_font += ' ';
        append_integer(cid_font, glyphs[i].first);
        cid_font += " [";
        append_integer(cid_font, glyph_advance(font.data, glyphs[i].first).value_or(font.default_width));
        cid_font += ']';
    }
    // With an identity CID-to-GID map, the glyph ids written into page content select the glyphs
    // directly.
    cid_font += "] /CIDToGIDMap /Identity >>";
    set_object(document, first + 2, std::move(cid_font));

    // Unlike the font file, this stream is built inline in the body and kept out of stream_data,
    // so serialise adds no second stream wrapper to it.
    const std::string cmap = to_unicode_cmap(font, glyphs);
    std::string to_unicode = "<< /Length ";
    append_integer(to_unicode, static_cast<std::int64_t>(cmap.size()));
    to_unicode += " >>\nstream\n" + cmap + "\nendstream";
    set_object(document, first + 3, std::move(to_unicode));

    std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /";
    type0 += font.base_font;
    type0 += " /Encoding /Identity-H /DescendantFonts [";
    append_object_ref(type0, first + 2);
    type0 += "] /ToUnicode ";
    append_object_ref(type0, first + 3);
    type0 += " >>";
    // This is the same slot that embedded_type0_object gives, which is the one page resources
    // name.
    set_object(document, first + kEmbeddedFontObjectCount - 1, std::move(type0));  // the object pages name
}

// Kids are listed in page order and /Count is their number; with no pages this gives "[] /Count
// 0".
std::string page_tree(const std::vector<std::uint64_t>& pages) {
    std::string tree = "<< /Type /Pages /Kids [";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) tree += ' ';
        append_object_ref(tree, pages[i]);
    }
    tree += "] /Count ";
    append_integer(tree, static_cast<std::int64_t>(pages.size()));
    tree += " >>";
    return tree;
}

// An object body this large (page contents, mostly) is written from where the document
// holds it rather than copied into the file's text.
constexpr std::size_t kBorrowedBodySize = 4096;

// Writes the file's text into `file`, leaving each stream's data and each large body
// where the document holds them: the offsets in the cross-reference table count them all
// the same.
void serialise(PdfFile& file, std::uint64_t info) {
    constexpr std::string_view kStreamStart = "\nstream\n";
    constexpr std::string_view kStreamEnd = "\nendstream";
    const PdfDocument& document = file.document;
    const std::uint64_t count = document.objects.size();
    // This is only a reserve estimate: the count+1 cross-reference lines include the free entry 0,
    // and 200 bytes cover the trailer; an underestimate just means a reallocation.
    std::size_t size = kFileHeader.size() + (count + 1) * kXrefEntrySize + 200;
    // The 40 bytes per object allow for "N 0 obj\n" and "\nendobj\n"; borrowed bodies add nothing
    // to the text.
    for (const std::string& body : document.objects) size += (body.size() < kBorrowedBodySize ? body.size() : 0) + 40;
    size += document.stream_data.size() * (kStreamStart.size() + kStreamEnd.size());
    std::string& text = file.text;
    text.reserve(size);
    text += kFileHeader;
    // These bytes sit outside `text` but inside the file, so a true file offset is text.size()
    // plus this; with 500 bytes of text and one 5000-byte borrowed body before it, the next object
    // starts at 5500.
    std::uint64_t borrowed_before = 0;  // bytes of the document's already placed
    std::vector<std::uint64_t> offsets;
    offsets.reserve(count);
    for (std::uint64_t number = 1; number <= count; ++number) {
        // The offset is taken before "N 0 obj", because the cross-reference table points at the
        // start of the object.
        offsets.push_back(text.size() + borrowed_before);
        append_integer(text, static_cast<std::int64_t>(number));
        text += " 0 obj\n";
        const std::string& body = document.objects[number - 1];
        if (body.size() < kBorrowedBodySize) {
            text += body;
        } else {
            // Records the insertion point as the current text size, so the body lands between
            // "obj\n" and whatever is appended next.
            file.borrowed.push_back({text.size(), number, true});
            borrowed_before += body.size();
        }
        // Any object that has stream data gets its stream and endstream wrappers here, so bodies
        // stored with stream data must hold only their dictionary.
        if (const auto data = document.stream_data.find(number); data != document.stream_data.end()) {
            text += kStreamStart;
            file.borrowed.push_back({text.size(), number, false});
            borrowed_before += stream_bytes(data->second).size();
            text += kStreamEnd;
        }
        text += "\nendobj\n";
    }
    // startxref must count the borrowed bytes as well, just as the object offsets do.
    const std::uint64_t xref = text.size() + borrowed_before;
    text += "xref\n0 ";
    append_integer(text, static_cast<std::int64_t>(count + 1));
    text += "\n0000000000 65535 f \n";
    for (const std::uint64_t offset : offsets) {
        std::string digits;
        append_integer(digits, static_cast<std::int64_t>(offset));
        // Offsets are zero-padded to ten digits, so 9 becomes "0000000009"; a longer number gets
        // no padding.
        text.append(10 - std::min<std::size_t>(10, digits.size()), '0');
        text += digits;
        text += " 00000 n \n";
    }
    text += "trailer\n<< /Size ";
    append_integer(text, static_cast<std::int64_t>(count + 1));
    // The catalog is always object 1, as finish_pdf_file sets it.
    text += " /Root 1 0 R /Info ";
    append_object_ref(text, info);
    text += " >>\nstartxref\n";
    append_integer(text, static_cast<std::int64_t>(xref));
    text += "\n%%EOF\n";
}

}  // namespace

// The fixed slots are filled first, then the page tree in object 2, then the name tree and the
// information dictionary as new objects; the catalog comes last because it needs the tree's
// number. Serialise runs only after every object exists.
PdfFile finish_pdf_file(PdfDocument document, std::string_view title) {
    const auto& fonts = embedded_fonts();
    for (std::uint8_t font_index = 0; font_index < fonts.size(); ++font_index) {
        const auto glyphs = collect_font_glyphs(document, font_index);
        // A font that no glyph drew with is skipped, and its slots keep the bodies the document
        // gave them.
        if (!glyphs.empty()) write_font_objects(document, fonts[font_index], glyphs);
    }
    set_object(document, 2, page_tree(document.pages));

    std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
    // Only a document with attachments gets a name tree, and /UseAttachments opens the attachments
    // panel.
    if (!document.embedded_files.empty()) {
        const std::uint64_t tree = add_object(document, build_name_tree(document.embedded_files));
        catalog += " /Names << /EmbeddedFiles ";
        append_object_ref(catalog, tree);
        catalog += " >> /PageMode /UseAttachments";
    }
    catalog += " >>";
    // The title is escaped by pdf_text_string, while the producer text goes between parentheses as
    // it is.
    const std::uint64_t info =
        add_object(document, "<< /Title " + pdf_text_string(title) + " /Producer (" + std::string(kProducer) + ") >>");
    set_object(document, 1, std::move(catalog));
    // The borrowed places hold object numbers and text offsets, not pointers, so the file can be
    // moved; borrowed_bytes resolves them against file.document when the bytes are read.
    PdfFile file{std::move(document), {}, {}};
    serialise(file, info);
    return file;
}

namespace {

std::span<const std::uint8_t> borrowed_bytes(const PdfFile& file, const PdfFile::DocumentPlace& place) {
    // Stream places were recorded only where stream_data held the object, so at() finds them.
    if (place.is_body) return as_byte_span(file.document.objects[place.object - 1]);
    return stream_bytes(file.document.stream_data.at(place.object));
}

}  // namespace

// Alternates slices of the text with borrowed bytes, in the increasing text offsets that serialise
// recorded; a slice may be empty.
std::vector<std::span<const std::uint8_t>> pdf_file_pieces(const PdfFile& file) {
    const auto text = as_byte_span(file.text);
    std::vector<std::span<const std::uint8_t>> pieces;
    pieces.reserve(2 * file.borrowed.size() + 1);
    std::size_t text_done = 0;
    for (const PdfFile::DocumentPlace& place : file.borrowed) {
        pieces.push_back(text.subspan(text_done, place.text_offset - text_done));
        pieces.push_back(borrowed_bytes(file, place));
        text_done = place.text_offset;
    }
    pieces.push_back(text.subspan(text_done));
    return pieces;
}

// Equals the total length of pdf_file_pieces, and so the size of the file that the cross-reference
// offsets describe.
std::uint64_t pdf_file_size(const PdfFile& file) {
    std::uint64_t size = file.text.size();
    for (const PdfFile::DocumentPlace& place : file.borrowed) size += borrowed_bytes(file, place).size();
    return size;
}

std::string finish_pdf(PdfDocument document, std::string_view title) {
    const PdfFile file = finish_pdf_file(std::move(document), title);
    std::string bytes;
    // Reserving the exact size means the joining loop never reallocates.
    bytes.reserve(pdf_file_size(file));
    for (const auto piece : pdf_file_pieces(file)) bytes += as_text(piece);
    return bytes;
}

}  // namespace brevane
