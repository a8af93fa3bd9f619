// Text runs in a page's content, and finished pages.
#include "page.h"

#include <cassert>

#include "ascii.h"
#include "document.h"
#include "measure.h"
#include "numbers.h"
#include "utf8.h"
#include "winansi.h"

namespace brevane {
namespace {

using namespace pdfout_detail;

constexpr double kPageWidthPt = 595.28;  // A4
constexpr double kPageHeightPt = 841.89;

// Appends " /Name N 0 R", an indirect reference with generation 0, to the font dictionary being
// built.
void append_font_resource(std::string& out, std::string_view resource, std::uint64_t object) {
    out += " /";
    out += resource;
    out += ' ';
    append_integer(out, static_cast<std::int64_t>(object));
    out += " 0 R";
}

// Every page names every font, all of them at the document's fixed font objects.
std::string font_resources() {
    std::string fonts = "/Font <<";
    // A Helvetica face's font number is both its resource name and its object number, so font 3 is
    // /F3 at object 3.
    for (const std::uint8_t helvetica : {kHelveticaFontNumber, kHelveticaBoldFontNumber}) {
        std::string resource = "F";  // a Helvetica face's resource carries its font number
        append_integer(resource, helvetica);
        append_font_resource(fonts, resource, helvetica);
    }
    // The embedded fonts are named on every page, drawn there or not, at the object numbers
    // embedded_type0_object reserves for them.
    for (std::size_t font_index = 0; font_index < kEmbeddedFontCount; ++font_index) {
        append_font_resource(fonts, embedded_fonts()[font_index].resource, embedded_type0_object(font_index));
    }
    fonts += " >>";
    return fonts;
}

}  // namespace

namespace pdfout_detail {

// Built once per line and shared by its runs; Td takes x then y, so a run opens as "BT /F3 10 Tf
// 72.00 700.00 Td (".
RunOperands run_operands(double size, double y) {
    RunOperands operands;
    operands.before_x = ' ';
    append_font_size(operands.before_x, size);
    operands.before_x += " Tf ";
    operands.after_x = ' ';
    append_coordinate(operands.after_x, y);
    operands.after_x += " Td ";
    return operands;
}

// Each run is its own BT/ET, and Td starts from the origin there, so every run is placed
// absolutely and rounding never accumulates; embedded runs open a hex string of glyph ids,
// Helvetica runs a literal string of bytes.
void open_text_run(std::string& content, const TextRun& run, const RunOperands& operands, double x) {
    if (run.embedded) {
        assert(run.font_index < embedded_fonts().size());
        content += "BT /";
        content += embedded_fonts()[run.font_index].resource;
    } else {
        content += "BT /F";
        append_integer(content, run.font);
    }
    content += operands.before_x;
    append_coordinate(content, x);
    content += operands.after_x;
    content += run.embedded ? '<' : '(';
}

void add_helvetica_char(std::string& content, TextRun& run, char32_t ch) {
    append_escaped_byte(content, to_winansi_byte(ch));
    run.units += char_width_units(run.font, ch);
}

void add_helvetica_text(std::string& content, TextRun& run, std::string_view text) {
    append_escaped_pdf_string(content, text);
    run.units += text_width_units(run.font, text);
}

void add_glyph(PdfDocument& document, std::string& content, FontGlyph glyph, char32_t ch) {
    document.used_glyphs.try_emplace(glyph, ch);  // the first character drawn with a glyph names it
    // Four hex digits per glyph: two-byte glyph ids inside the "<...>" string.
    append_hex(content, glyph.glyph_id, 4);
}

void close_text_run(std::string& content, const TextRun& run, double& x) {
    content += run.embedded ? "> Tj ET\n" : ") Tj ET\n";
    // The pen moves by units times size over 1000: 2500 units at size 10 give 25 points, where the
    // next run opens.
    x += units_to_points(run.units, run.size);
}

}  // namespace pdfout_detail

void write_text_run(PdfDocument& document, std::string& content, std::string& run, std::uint8_t font, double size,
                    double& x, double y, bool embedded, std::uint8_t font_index) {
    // Returning before open_text_run keeps empty BT/ET pairs out of the content.
    if (run.empty()) return;
    TextRun text_run{font, size, embedded, font_index, 0};
    open_text_run(content, text_run, run_operands(size, y), x);
    if (!embedded) {
        add_helvetica_text(content, text_run, run);
    } else {
        // Characters without a glyph draw nothing but still count their width.
        for (std::size_t pos = 0; pos < run.size();) {
            const char32_t ch = next_code_point(run, pos);
            if (const auto glyph = find_glyph(ch)) add_glyph(document, content, *glyph, ch);
            // Measured in Helvetica face `font` as measure_text does, so the pen lands where
            // measuring said.
            text_run.units += char_width_units(font, ch);
        }
    }
    close_text_run(content, text_run, x);
    // Emptied so the caller can gather the next run into the same buffer.
    run.clear();
}

void finish_page(PdfDocument& document, std::string& content, std::vector<std::uint64_t>& images) {
    if (content.empty()) return;
    std::string dictionary = "<< /Length ";
    append_integer(dictionary, static_cast<std::int64_t>(content.size()));
    dictionary += " >>";
    // The content moves into the document as stream data, not copied: long messages
    // have megabytes of it.
    const std::uint64_t contents = add_stream_object(document, std::move(dictionary), std::move(content));
    // A moved-from string is only valid, not necessarily empty; clearing readies it for the next
    // page.
    content.clear();

    // Object 2 is the page tree, set when the file is finished.
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    append_coordinate(page, kPageWidthPt);
    page += ' ';
    append_coordinate(page, kPageHeightPt);
    // Built once: the font objects' numbers are the same in every document.
    static const std::string kFontResources = font_resources();
    page += "] /Resources << ";
    page += kFontResources;
    if (!images.empty()) {
        page += " /XObject <<";
        for (const std::uint64_t image : images) {
            // Each image is named /Im after its own object number, so names never clash within a
            // page.
            page += " /Im";
            append_integer(page, static_cast<std::int64_t>(image));
            page += ' ';
            append_integer(page, static_cast<std::int64_t>(image));
            page += " 0 R";
        }
        page += " >>";
    }
    page += " >> /Contents ";
    append_integer(page, static_cast<std::int64_t>(contents));
    page += " 0 R >>";
    // Pages are listed in the order finish_page is called.
    document.pages.push_back(add_object(document, std::move(page)));
    images.clear();
}

}  // namespace brevane
