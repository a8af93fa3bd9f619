/*
 * Lays out one section top-down on A4 pages: header lines, a separator rule, the body, an
 * attachment list, and then the images. Images become XObjects before anything is drawn, so their
 * object numbers are known when they are placed. Page tracks the current baseline, and draw_line
 * and draw_image start a new page whenever the next line or image would fall below the bottom
 * limit, handing each finished page's content and images to finish_page. The section's attachments
 * are then appended to the document's embedded files for the catalog's name tree.
 */
#include "pdfout.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "document.h"
#include "fonts.h"
#include "line.h"
#include "measure.h"
#include "numbers.h"
#include "page.h"
#include "white_space.h"

namespace brevane {
namespace {

using namespace pdfout_detail;

// A4 page geometry in points.
constexpr double kLeftMargin = 48;
// This is the left margin plus the text width: 48 + 499.28 = 547.28, with 499.28 being the A4
// width of 595.28 less two margins of 48.
constexpr double kRuleRight = 547.28;
constexpr double kTextWidth = 499.28;
// The A4 height of 841.89 less a 48-point margin.
constexpr double kPageTop = 793.89;
constexpr double kBottomLimit = 48;
constexpr double kLineAdvance = 13;
constexpr double kFontSize = 10;
constexpr double kRuleRise = 4;
constexpr double kImageGap = 13;
// The page top less the bottom limit, 793.89 - 48: the tallest image that fits one page.
constexpr double kMaxImageHeight = 745.89;
// At 96 pixels per inch, an 800-pixel image is 600 points.
constexpr double kPointsPerPixel = 72.0 / 96.0;

// Markers inside a line's text: the whole text draws the separator rule, or it divides
// a bold label from its regular value.
constexpr std::string_view kRuleMarker = "\x02";
constexpr char kLabelMarker = '\x01';

struct PlacedImage {
    std::uint64_t object = 0;
    double width_pt = 0;
    double height_pt = 0;
};

// The image XObject's dictionary entries that depend on the encoding.
std::string image_format_entries(const InlineImage& image) {
    std::string out;
    if (const auto* jpeg = std::get_if<Jpeg>(&image.encoding)) {
        // One component is gray, four is CMYK, and any other count is RGB.
        out += jpeg->components == 1 ? "/DeviceGray" : jpeg->components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
        out += " /BitsPerComponent 8 /Filter /DCTDecode";
        return out;
    }
    const Png& png = std::get<Png>(image.encoding);
    out += png.colors == 1 ? "/DeviceGray" : "/DeviceRGB";
    out += " /BitsPerComponent ";
    append_integer(out, png.bits);
    // The PNG row filters stay in the data, and the reader undoes them through these parameters,
    // whose /Columns is the pixel width.
    out += " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors ";
    append_integer(out, png.colors);
    out += " /BitsPerComponent ";
    append_integer(out, png.bits);
    out += " /Columns ";
    append_integer(out, image.width);
    out += " >>";
    return out;
}

PlacedImage add_image_object(PdfDocument& document, InlineImage& image) {
    std::string body = "<< /Type /XObject /Subtype /Image /Width ";
    append_integer(body, image.width);
    body += " /Height ";
    append_integer(body, image.height);
    body += " /ColorSpace ";
    body += image_format_entries(image);
    body += " /Length ";
    append_integer(body, static_cast<std::int64_t>(stream_bytes(image.data).size()));
    body += " >>";
    const std::uint64_t object = add_stream_object(document, std::move(body), std::move(image.data));
    return {object, static_cast<double>(image.width) * kPointsPerPixel,
            static_cast<double>(image.height) * kPointsPerPixel};
}

// The page being drawn: its content, the images it shows, and the last baseline or
// image bottom.
struct Page {
    PdfDocument& document;
    std::string content;
    std::vector<std::uint64_t> images;
    double y = kPageTop;

    void start_new_page() {
        finish_page(document, content, images);
        y = kPageTop;
    }
};

// The break is tested before advancing: at y = 60, 60 - 13 = 47 < 48, so a new page starts and the
// line's baseline becomes 780.89.
void draw_line(Page& page, std::uint8_t font, std::string_view text) {
    if (page.y - kLineAdvance < kBottomLimit) page.start_new_page();
    page.y -= kLineAdvance;
    // The rule is drawn in gray 4 points above the baseline, across the full text width.
    if (text == kRuleMarker) {
        page.content += "0.6 G 0.5 w ";
        append_coordinate(page.content, kLeftMargin);
        page.content += ' ';
        append_coordinate(page.content, page.y + kRuleRise);
        page.content += " m ";
        append_coordinate(page.content, kRuleRight);
        page.content += ' ';
        append_coordinate(page.content, page.y + kRuleRise);
        page.content += " l S\n";
        return;
    }
    const std::size_t marker = text.find(kLabelMarker);
    if (marker == std::string_view::npos) {
        append_text_line(page.document, page.content, font, kFontSize, kLeftMargin, page.y, text);
        return;
    }
    const std::string_view label = text.substr(0, marker);
    append_text_line(page.document, page.content, kHelveticaBoldFontNumber, kFontSize, kLeftMargin, page.y, label);
    // The value starts right where the bold label's measured width ends.
    const double value_x = kLeftMargin + measure_text(kHelveticaBoldFontNumber, label, kFontSize);
    append_text_line(page.document, page.content, kHelveticaFontNumber, kFontSize, value_x, page.y,
                     text.substr(marker + 1));
}

void add_header_lines(Page& page, const HeaderLine& header) {
    const std::string label = header.label + ": ";
    const double label_width = measure_text(kHelveticaBoldFontNumber, label, kFontSize);
    // The value wraps to the width left after the label, and continuation lines use that same
    // narrower width.
    const std::vector<std::string_view> wrapped = wrap_text_views(header.value, kTextWidth - label_width);
    // Continuation lines start roughly under the value's first character.
    const double space_width = measure_text(kHelveticaFontNumber, " ", kFontSize);
    // With a 30-point label and a 2.78-point space, 30 / 2.78 = 10.79, which rounds to 11 spaces;
    // the indent is at least 1.
    const auto indent = static_cast<std::size_t>(std::max(1L, std::lround(label_width / space_width)));
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        if (i == 0)
            draw_line(page, kHelveticaBoldFontNumber, label + kLabelMarker + std::string(wrapped[0]));
        else
            draw_line(page, kHelveticaFontNumber, std::string(indent, ' ') + std::string(wrapped[i]));
    }
}

// Paragraphs split at line feeds only: a carriage return stays with its piece.
void add_body_lines(Page& page, std::string_view body) {
    for (std::size_t start = 0;;) {
        // A missing line feed gives npos, which is clamped to the end; "a\n\nb" draws "a", a blank
        // line, then "b", and a trailing line feed adds a final blank line.
        const std::size_t end = std::min(body.find('\n', start), body.size());
        const std::string_view piece = body.substr(start, end - start);
        if (trim_white_space(piece).empty()) {
            draw_line(page, kHelveticaFontNumber, "");
        } else {
            for (const std::string_view line : wrap_text_views(piece, kTextWidth))
                draw_line(page, kHelveticaFontNumber, line);
        }
        if (end == body.size()) return;
        start = end + 1;
    }
}

void add_attachment_lines(Page& page, const std::vector<std::string>& attachment_lines) {
    // With no attachments, not even the blank separating line is drawn.
    if (attachment_lines.empty()) return;
    draw_line(page, kHelveticaFontNumber, "");
    std::string heading = "Attachments (";
    append_integer(heading, static_cast<std::int64_t>(attachment_lines.size()));
    heading += ") \u2014 embedded in this PDF (open the attachments panel):";
    draw_line(page, kHelveticaBoldFontNumber, heading);
    for (const std::string& entry : attachment_lines) {
        const std::string item = "\u2022 " + entry;
        for (const std::string_view line : wrap_text_views(item, kTextWidth))
            draw_line(page, kHelveticaFontNumber, line);
    }
}

// Fitted to the text width; a very tall image is squeezed vertically to one page.
void draw_image(Page& page, const PlacedImage& image) {
    // Images are only scaled down, never up, and a zero width skips the division; a 600-point-wide
    // image scales by 499.28/600 = 0.832.
    const double scale = image.width_pt == 0 ? 1 : std::min(1.0, kTextWidth / image.width_pt);
    const double width = image.width_pt * scale;
    // Capping the height without rescaling the width is what squeezes a tall image.
    const double height = std::min(image.height_pt * scale, kMaxImageHeight);
    if (page.y - height - kImageGap < kBottomLimit) page.start_new_page();
    page.y -= height + kImageGap;
    page.content += "q ";
    append_coordinate(page.content, width);
    page.content += " 0 0 ";
    append_coordinate(page.content, height);
    page.content += ' ';
    append_coordinate(page.content, kLeftMargin);
    page.content += ' ';
    append_coordinate(page.content, page.y);
    // The XObject is named after its object number, such as /Im12, and that number is recorded
    // with the page.
    page.content += " cm /Im";
    append_integer(page.content, static_cast<std::int64_t>(image.object));
    page.content += " Do Q\n";
    page.images.push_back(image.object);
}

}  // namespace

void lay_out_section(PdfDocument& document, SectionContent& section) {
    std::vector<PlacedImage> placed;
    placed.reserve(section.images.size());
    // Adding the images first fixes their object numbers before any page refers to them.
    for (InlineImage& image : section.images) placed.push_back(add_image_object(document, image));

    // Each line is drawn as soon as it is wrapped: the lines are views into the body.
    Page page{document, {}, {}};
    for (const HeaderLine& header : section.header_lines) add_header_lines(page, header);
    draw_line(page, kHelveticaFontNumber, kRuleMarker);
    add_body_lines(page, section.body);
    add_attachment_lines(page, section.attachment_lines);
    for (const PlacedImage& image : placed) draw_image(page, image);
    // The last page is finished even when nothing was drawn on it.
    finish_page(document, page.content, page.images);

    // The attachments are copied, not moved, into the document's embedded files, which
    // finish_pdf_file turns into the name tree.
    document.embedded_files.insert(document.embedded_files.end(), section.attachments.begin(),
                                   section.attachments.end());
}

}  // namespace brevane
