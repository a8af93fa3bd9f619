// Text runs in a page's content, and finished pages.
#include "pdfout.h"

#include <cassert>

#include "ascii.h"
#include "utf8.h"

namespace brevane {
namespace {

constexpr double kPageWidthPt = 595.28;  // A4
constexpr double kPageHeightPt = 841.89;

void append_text_position(std::string& content, double size, double x, double y) {
    content += ' ';
    append_font_size(content, size);
    content += " Tf ";
    append_coordinate(content, x);
    content += ' ';
    append_coordinate(content, y);
    content += " Td ";
}

}  // namespace

void write_text_run(PdfDocument& document, std::string& content, std::string& run, std::uint8_t font,
                    double size, double& x, double y, bool embedded, std::uint8_t font_index) {
    if (run.empty()) return;
    if (!embedded) {
        content += "BT /F";
        append_integer(content, font);
        append_text_position(content, size, x, y);
        content += '(';
        content += escape_pdf_string(run);
        content += ") Tj ET\n";
    } else {
        assert(font_index < embedded_fonts().size());
        content += "BT /";
        content += embedded_fonts()[font_index].resource;
        append_text_position(content, size, x, y);
        content += '<';
        for (std::size_t pos = 0; pos < run.size();) {
            const char32_t ch = next_code_point(run, pos);
            const auto glyph = find_glyph(ch);
            if (!glyph) continue;
            document.used_glyphs.try_emplace(*glyph, ch);  // the first character drawn with a glyph names it
            append_hex(content, glyph->glyph_id, 4);
        }
        content += "> Tj ET\n";
    }
    x += measure_text(font, run, size);
    run.clear();
}

void finish_page(PdfDocument& document, std::string& content, std::vector<std::uint64_t>& images) {
    if (content.empty()) return;
    std::string stream = "<< /Length ";
    append_integer(stream, static_cast<std::int64_t>(content.size()));
    stream += " >>\nstream\n";
    stream.reserve(stream.size() + content.size() + 10);
    stream += content;
    stream += "\nendstream";
    content.clear();
    const std::uint64_t contents = add_object(document, std::move(stream));

    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    append_coordinate(page, kPageWidthPt);
    page += ' ';
    append_coordinate(page, kPageHeightPt);
    page += "] /Resources << /Font << /F3 3 0 R /F4 4 0 R /F9 9 0 R /F10 14 0 R >>";
    if (!images.empty()) {
        page += " /XObject <<";
        for (const std::uint64_t image : images) {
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
    document.pages.push_back(add_object(document, std::move(page)));
    images.clear();
}

}  // namespace brevane
