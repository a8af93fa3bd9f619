#pragma once
// Writing PDF 1.4 files: the document under construction, pages and text runs in
// Helvetica or the two embedded TrueType fonts, text measurement and wrapping,
// embedded attachment files, and the finished file bytes.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevane {

// ---------------------------------------------------------------------------
// Windows-1252 bytes and PDF literal strings

// The Windows-1252 byte of `ch` (U+0000-U+007F, U+00A0-U+00FF and the 27 characters
// the code page places at 0x80-0x9F); every other character gives 0x3F ('?').
std::uint8_t to_winansi_byte(char32_t ch);

// The content of a PDF literal string, without the parentheses: each character as its
// Windows-1252 byte or '?', with ( ) \ escaped and bytes outside 0x20-0x7E as three
// octal digits. The result is printable ASCII. Never fails.
std::string escape_pdf_string(std::string_view text);

// The same for a text string that readers decode as PDFDocEncoding (the title): the
// Windows-1252 characters of 0x80-0x9F take their PDFDocEncoding bytes, U+00A0 becomes a
// space and U+00AD is dropped.
std::string escape_pdf_text_string(std::string_view text);

// A text string that readers decode (the title), with its delimiters: the PDFDocEncoding
// literal of escape_pdf_text_string when every character has a byte there, else
// utf16be_text_string. Never fails.
std::string pdf_text_string(std::string_view text);

// `text` as a UTF-16BE text string with its byte-order mark, written as a hex string with
// its delimiters ("<FEFF...>"); ill-formed UTF-8 gives U+FFFD. Never fails.
std::string utf16be_text_string(std::string_view text);

// Appends `ch` in UTF-16BE as four or, for a surrogate pair, eight upper-case hex digits.
void append_utf16be_hex(std::string& out, char32_t ch);

// ---------------------------------------------------------------------------
// Numbers in content streams and objects; never affected by the host locale.

// Fixed point with exactly two decimals, correctly rounded (48 gives 48.00).
void append_coordinate(std::string& out, double value);
// The shortest form that reads back as `value`, without exponent (10 gives 10, 9.5 gives 9.5).
void append_font_size(std::string& out, double value);
void append_integer(std::string& out, std::int64_t value);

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
    std::vector<std::uint64_t> pages;  // /Page object numbers in page order
    std::vector<EmbeddedFileRef> embedded_files;  // listed in the name tree, in order added
    std::map<FontGlyph, char32_t> used_glyphs;    // each drawn glyph with the first character that drew it
};

// Font numbers of the Helvetica faces: their object numbers and page resources /F3, /F4.
inline constexpr std::uint8_t kHelveticaFontNumber = 3;
inline constexpr std::uint8_t kHelveticaBoldFontNumber = 4;

// A document holding the 14 fixed objects: 1 and 2 empty (catalog and page tree, set
// when finished), 3 and 4 the Helvetica faces, 5-14 reserved for the embedded fonts.
PdfDocument new_pdf_document();
// Appends `body` and returns its object number (the new object count).
std::uint64_t add_object(PdfDocument& document, std::string body);
// Replaces the body of existing object `number` (1 to the object count).
void set_object(PdfDocument& document, std::uint64_t number, std::string body);
// Appends a stream object: `dictionary` (with its /Length) followed by `data`, which is
// taken over, not copied; returns its object number.
std::uint64_t add_stream_object(PdfDocument& document, std::string dictionary, StreamData data);
// The bytes of stream data, whichever form holds them.
std::span<const std::uint8_t> stream_bytes(const StreamData& data);

// ---------------------------------------------------------------------------
// Embedded TrueType fonts

struct EmbeddedFont {
    std::span<const std::uint8_t> data;  // the whole font file
    std::string_view base_font;          // /BaseFont name
    std::string_view resource;           // page resource of its Type0 font
    std::uint64_t first_object = 0;      // first of its five fixed object slots
    std::uint16_t default_width = 0;     // /DW, and the width of a glyph whose advance cannot be read
};

// Entry 0 DejaVu Sans, entry 1 Droid Sans Fallback.
const std::array<EmbeddedFont, 2>& embedded_fonts();

// The embedded font and glyph for `ch`: only characters outside Windows-1252 that lie in
// one of the fonts' Unicode blocks and have a glyph other than 0 there; else nothing.
std::optional<FontGlyph> find_glyph(char32_t ch);
// The width in thousandths of an em of a character that find_glyph places in an embedded
// font: its glyph's advance, or the font's default width; nothing for other characters.
std::optional<std::uint16_t> embedded_char_width(char32_t ch);

// TrueType readers. Every read is checked against the data: missing tables, a zero
// unitsPerEm, truncated data or an id beyond a table give nothing.
// The glyph of `code_point` from the cmap (format 12, else format 4); may be 0.
std::optional<std::uint16_t> font_glyph_for_char(std::span<const std::uint8_t> font, std::uint32_t code_point);
// font_glyph_for_char of every code point from `first` to `last`, reading the cmap once.
std::vector<std::optional<std::uint16_t>> font_glyphs_for_range(std::span<const std::uint8_t> font,
                                                                std::uint32_t first, std::uint32_t last);
// Advance width in thousandths of an em, halves rounded upwards.
std::optional<std::uint16_t> glyph_advance(std::span<const std::uint8_t> font, std::uint16_t glyph_id);
// yMax of the glyph's outline in font units; nothing for a glyph without outline.
std::optional<std::int16_t> glyph_top(std::span<const std::uint8_t> font, std::uint16_t glyph_id);

// The numbers of a font descriptor, in thousandths of an em.
struct FontDescriptorMetrics {
    std::array<std::int32_t, 4> bbox{-1000, -300, 2000, 1000};  // xMin yMin xMax yMax
    std::int32_t ascent = 1000;
    std::int32_t descent = -300;
    std::int32_t cap_height = 700;
};
// Read from 'head', 'hhea' and 'OS/2' (or the "H" glyph); the defaults above when
// those tables cannot be read.
FontDescriptorMetrics read_descriptor_metrics(std::span<const std::uint8_t> font);

// ---------------------------------------------------------------------------
// Measuring and wrapping text

// Spaces other than U+0020 (no-break, the U+2000 block, narrow, medium, ideographic):
// measured and drawn as a plain space.
bool is_special_space(char32_t ch);
// Invisible characters (soft hyphen, zero-width and direction marks, word joiners, byte
// order mark): measured as nothing and never drawn.
bool is_invisible_char(char32_t ch);

// Width in points of UTF-8 `text` at `size`: Helvetica (font 3) or Helvetica-Bold
// (font 4) metrics for Windows-1252 characters, the embedded fonts' own advances for
// theirs, zero for invisible format characters. Never fails.
double measure_text(std::uint8_t font, std::string_view text, double size);

// Greedy lines of at most `width` points (Helvetica at size 10), split at U+0020 only; a
// word too wide for a line is cut at character boundaries. At least one line; linear
// in the text.
std::vector<std::string> wrap_text(std::string_view text, double width);

// The first `n` characters (code points) of `text`, and what follows them.
std::string take_chars(std::string_view text, std::size_t n);
std::string skip_chars(std::string_view text, std::size_t n);

// ---------------------------------------------------------------------------
// Pages and text runs

// Appends one text object drawing `run` at (x, y), then advances `x` by its width and
// empties `run`. Helvetica runs (`embedded` false) use resource /F`font`; embedded runs
// use font `font_index` (0 or 1), draw glyph ids and record them in `used_glyphs`
// (characters without a glyph are skipped). An empty run writes nothing.
void write_text_run(PdfDocument& document, std::string& content, std::string& run, std::uint8_t font,
                    double size, double& x, double y, bool embedded, std::uint8_t font_index);

// Stores `content` as a content stream and adds an A4 /Page that draws it with the
// image XObjects `images`; leaves both empty. Empty content writes nothing.
void finish_page(PdfDocument& document, std::string& content, std::vector<std::uint64_t>& images);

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

// `name` with every character outside U+0020-U+007E replaced by one '_'.
std::string ascii_file_name(std::string_view name);

// The name-tree entry of the file at sorted `position`: "(key) n 0 R", the key being the
// position zero-padded to `index_digits` then '-' and the name, escaped.
std::string format_name_tree_entry(std::size_t position, std::size_t index_digits, const EmbeddedFileRef& file);

// The body of the embedded-files name tree: one leaf listing `files` sorted by the bytes
// of their names (then by object number), keyed by position.
std::string build_name_tree(const std::vector<EmbeddedFileRef>& files);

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
    PdfDocument document;                   // holds the stream data and the large bodies
    std::string text;                       // the file without them
    std::vector<DocumentPlace> borrowed;    // in file order
};

// Adds the font objects of the embedded fonts drawn, the page tree, the embedded-files
// name tree, the information dictionary with `title` and the catalog, and returns the
// PDF file. Consumes the document. Never fails.
PdfFile finish_pdf_file(PdfDocument document, std::string_view title);
// The bytes of `file` in order, as views into it: valid while `file` lives unchanged.
std::vector<std::span<const std::uint8_t>> pdf_file_pieces(const PdfFile& file);
// The size of the file in bytes: its text and its stream data.
std::uint64_t pdf_file_size(const PdfFile& file);
// The bytes of finish_pdf_file's file, joined.
std::string finish_pdf(PdfDocument document, std::string_view title);

// ---------------------------------------------------------------------------
// Drawing lines and message sections

// Whether `ch` prints as itself rather than as '?': it has a Windows-1252 byte or an
// embedded glyph, or it is one of the spaces and invisible characters that drawing
// turns into a space or removes.
bool is_renderable_char(char32_t ch);

// The content operators that draw one wrapped UTF-8 line at size `size` with its
// baseline starting at (x, y): special spaces become spaces, invisible characters are
// removed, right-to-left text is shaped and put in visual order, and each stretch of
// one font becomes one text run. Windows-1252 text is set in Helvetica face `font` (3
// or 4), other text in the embedded font that covers it, and what nothing covers as
// '?'. Records the embedded glyphs drawn in `document`. Never fails; an empty or
// invisible line gives no operators.
std::string emit_text_line(PdfDocument& document, std::uint8_t font, double size, double x, double y,
                           std::string_view text);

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

// Draws one message on new A4 pages: bold-labelled header lines, the separator rule,
// the body wrapped by paragraph, the attachment list when `attachment_lines` is not
// empty, then the images one under the other. Adds the image objects first (taking over
// their data: the entries stay, emptied), then the pages, and lists `attachments` in the document's embedded files. A text that U+0001
// divides is drawn as a bold label and its value; a text that is U+0002 alone is a
// rule. Never fails.
void lay_out_section(PdfDocument& document, const std::vector<HeaderLine>& header_lines, std::string_view body,
                     std::vector<InlineImage>& images, const std::vector<EmbeddedFileRef>& attachments,
                     const std::vector<std::string>& attachment_lines);

}  // namespace brevane
