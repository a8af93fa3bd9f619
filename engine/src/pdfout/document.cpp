// The document under construction: objects numbered in creation order.
#include "document.h"

#include <cassert>
#include <utility>

#include "fonts.h"

namespace brevane {

PdfDocument new_pdf_document() {
    // The embedded fonts' Type0 objects are Helvetica too until the font is drawn, so
    // pages can always name them.
    constexpr std::string_view kHelveticaFont =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    constexpr std::string_view kHelveticaBold =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>";
    PdfDocument document;
    // Object number n lives at index n - 1. The first kFixedObjectCount numbers are reserved and
    // hold the body "null" until they are set.
    document.objects.assign(kFixedObjectCount, "null");
    document.objects[0] = "";  // catalog and page tree, set when finished
    document.objects[1] = "";
    document.objects[kHelveticaFontNumber - 1] = kHelveticaFont;
    document.objects[kHelveticaBoldFontNumber - 1] = kHelveticaBold;
    for (std::size_t font_index = 0; font_index < kEmbeddedFontCount; ++font_index) {
        // Each embedded font's Type0 object starts out as the plain Helvetica dictionary.
        document.objects[embedded_type0_object(font_index) - 1] = kHelveticaFont;
    }
    return document;
}

DocumentMark mark_document(const PdfDocument& document) {
    // The sizes and the used_glyphs set are all that roll_back_document needs to drop everything
    // created after this point.
    return DocumentMark{.objects = document.objects.size(),
                        .pages = document.pages.size(),
                        .embedded_files = document.embedded_files.size(),
                        .used_glyphs = document.used_glyphs};
}

void roll_back_document(PdfDocument& document, DocumentMark mark) {
    assert(mark.objects <= document.objects.size() && mark.pages <= document.pages.size() &&
           mark.embedded_files <= document.embedded_files.size());
    document.objects.resize(mark.objects);
    // stream_data is keyed by object number. With a mark of 40 objects, the streams of objects 41
    // and up are erased and object 40's stream stays.
    document.stream_data.erase(document.stream_data.upper_bound(mark.objects), document.stream_data.end());
    document.pages.resize(mark.pages);
    document.embedded_files.resize(mark.embedded_files);
    document.used_glyphs = std::move(mark.used_glyphs);
}

std::uint64_t add_object(PdfDocument& document, std::string body) {
    document.objects.push_back(std::move(body));
    // Because the number is the new count, numbers start at 1 and follow creation order.
    return document.objects.size();
}

void set_object(PdfDocument& document, std::uint64_t number, std::string body) {
    assert(number >= 1 && number <= document.objects.size());
    document.objects[number - 1] = std::move(body);
}

std::uint64_t add_stream_object(PdfDocument& document, std::string dictionary, StreamData data) {
    const std::uint64_t number = add_object(document, std::move(dictionary));
    // The dictionary is the object's body, while its bytes are kept aside under the same number.
    document.stream_data.emplace(number, std::move(data));
    return number;
}

std::span<const std::uint8_t> stream_bytes(const StreamData& data) {
    // Whichever variant alternative holds the bytes, the span views its data in place as unsigned
    // bytes.
    return std::visit(
        [](const auto& held) { return std::span(reinterpret_cast<const std::uint8_t*>(held.data()), held.size()); },
        data);
}

}  // namespace brevane
