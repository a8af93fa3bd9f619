#pragma once
// Writing PDF 1.4 files: the document under construction, its embedded attachment
// files, the layout of one message's section on pages, and the finished file's bytes.
// The writer's inner steps (objects, fonts, text runs, numbers) have their own headers
// beside the sources.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevane {

// ---------------------------------------------------------------------------
// The document under construction

// An attachment already embedded in a document.
struct EmbeddedFileRef {
    std::string name;  // UTF-8, exactly as passed to embed_attachment
    std::uint64_t filespec_object = 0;
};

// A glyph of one of the two embedded fonts; ordered by font index, then glyph id.
struct FontGlyph {
    std::uint8_t font_index = 0;  // position in embedded_fonts()
    std::uint16_t glyph_id = 0;
    auto operator<=>(const FontGlyph&) const = default;
};

// The data of a stream object, kept apart from its dictionary until the file is
// finished so that it is copied once, straight into the file: owned by the document, or
// borrowed from data that outlives it (the embedded fonts).
using StreamData = std::variant<std::string, std::vector<std::uint8_t>, std::span<const std::uint8_t>>;

struct PdfDocument {
    // Entry n-1 is the body of object n: a dictionary, "null", or a dictionary followed
    // by "\nstream\n", the data and "\nendstream". Bytes, not text. An object with an
    // entry in `stream_data` holds only its dictionary; the file has the stream after it.
    std::vector<std::string> objects;
    std::map<std::uint64_t, StreamData> stream_data;  // by object number
    std::vector<std::uint64_t> pages;                 // /Page object numbers in page order
    std::vector<EmbeddedFileRef> embedded_files;      // listed in the name tree, in order added
    std::map<FontGlyph, char32_t> used_glyphs;        // each drawn glyph with the first character that drew it
};

// A document holding the 14 fixed objects: 1 and 2 empty (catalog and page tree, set
// when finished), 3 and 4 the Helvetica faces, 5-14 reserved for the embedded fonts.
PdfDocument new_pdf_document();

// What a document held at one moment, to return to: until it is finished a document only
// grows, so the sizes and the glyphs drawn say it all.
struct DocumentMark {
    std::size_t objects = 0;
    std::size_t pages = 0;
    std::size_t embedded_files = 0;
    std::map<FontGlyph, char32_t> used_glyphs;
};

// The mark of `document` as it is now; copies the set of glyphs drawn, which throws
// std::bad_alloc when memory runs out (the document is left as it was).
DocumentMark mark_document(const PdfDocument& document);
// Drops everything added to `document` since `mark` was taken from it, which leaves it as
// it was then. Allocates nothing, so it can follow a failed allocation. Never fails.
void roll_back_document(PdfDocument& document, DocumentMark mark);

// ---------------------------------------------------------------------------
// Embedded files

// Appends the /EmbeddedFile stream of `data` (taken over, not copied) and its
// /Filespec; returns the /Filespec's object number. /F holds ascii_file_name(name); /UF
// the whole name, as UTF-16BE when it is not printable ASCII. Does not add it to
// `embedded_files`.
std::uint64_t embed_attachment(PdfDocument& document, std::string_view name, std::string_view mime_type,
                               StreamData data);

// The data of the file that /Filespec object `filespec` (from embed_attachment) embeds,
// where the document holds it: valid while the document lives.
std::span<const std::uint8_t> embedded_file_data(const PdfDocument& document, std::uint64_t filespec);

// ---------------------------------------------------------------------------
// Text as the pages draw it

// Whether `ch` prints as itself rather than as '?': it has a Windows-1252 byte or an
// embedded glyph, or it is one of the spaces and invisible characters that drawing
// turns into a space or removes.
bool is_renderable_char(char32_t ch);

// ---------------------------------------------------------------------------
// Message sections

// One printed header line: the label is drawn in bold followed by ": ".
struct HeaderLine {
    std::string label;
    std::string value;
};

// A JPEG file passed to the reader as it is; components as the frame header says.
struct Jpeg {
    std::uint8_t components = 0;
};

// The zlib stream of a non-interlaced PNG: 1 colour for greyscale, 3 for truecolour.
struct Png {
    std::uint8_t colors = 0;
    std::uint8_t bits = 8;
};

using ImageEncoding = std::variant<Jpeg, Png>;

// An image to place on a page, undecoded: the whole JPEG file or the joined IDAT data.
struct InlineImage {
    StreamData data;
    std::uint32_t width = 0;   // pixels
    std::uint32_t height = 0;  // pixels
    ImageEncoding encoding;
};

// What the pages of one message show.
struct SectionContent {
    std::vector<HeaderLine> header_lines{};      // in print order
    std::string body{};                          // plain text, may be empty
    std::vector<InlineImage> images{};           // in part order
    std::vector<EmbeddedFileRef> attachments{};  // already embedded, in part order
    std::vector<std::string> attachment_lines{};
};

// Draws one message on new A4 pages: bold-labelled header lines, the separator rule,
// the body wrapped by paragraph, the attachment list when `attachment_lines` is not
// empty, then the images one under the other. Adds the image objects first (taking over
// their data: the entries stay, emptied), then the pages, and lists `attachments` in the
// document's embedded files. A text that U+0001 divides is drawn as a bold label and its
// value; a text that is U+0002 alone is a rule. Never fails.
void lay_out_section(PdfDocument& document, SectionContent& section);

// ---------------------------------------------------------------------------
// The finished file

// A finished PDF file as the pieces it is written from: its text, with each stream's
// data left where the document holds it, so that the data is never copied.
struct PdfFile {
    // Bytes the document holds that belong before byte `text_offset` of `text`: object
    // `object`'s stream data, or its whole body.
    struct DocumentPlace {
        std::size_t text_offset = 0;
        std::uint64_t object = 0;
        bool is_body = false;
    };
    PdfDocument document;                 // holds the stream data and the large bodies
    std::string text;                     // the file without them
    std::vector<DocumentPlace> borrowed;  // in file order
};

// Adds the font objects of the embedded fonts drawn, the page tree, the embedded-files
// name tree, the information dictionary with `title` and the catalog, and returns the
// PDF file. Consumes the document. Never fails.
PdfFile finish_pdf_file(PdfDocument document, std::string_view title);
// The bytes of `file` in order, as views into it: valid while `file` lives unchanged.
std::vector<std::span<const std::uint8_t>> pdf_file_pieces(const PdfFile& file);
// The size of the file in bytes: its text and its stream data.
std::uint64_t pdf_file_size(const PdfFile& file);

}  // namespace brevane
