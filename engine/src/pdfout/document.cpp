// The document under construction: objects numbered in creation order.
#include "pdfout.h"

#include <cassert>
#include <utility>

namespace brevane {

PdfDocument new_pdf_document() {
    // Objects 9 and 14 are Helvetica too until an embedded font is drawn, so pages can
    // always name /F9 and /F10.
    constexpr std::string_view kHelveticaFont =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    constexpr std::string_view kHelveticaBold =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>";
    PdfDocument document;
    document.objects = {
        "", "", std::string(kHelveticaFont), std::string(kHelveticaBold),
        "null", "null", "null", "null", std::string(kHelveticaFont),
        "null", "null", "null", "null", std::string(kHelveticaFont),
    };
    return document;
}

std::uint64_t add_object(PdfDocument& document, std::string body) {
    document.objects.push_back(std::move(body));
    return document.objects.size();
}

void set_object(PdfDocument& document, std::uint64_t number, std::string body) {
    assert(number >= 1 && number <= document.objects.size());
    document.objects[number - 1] = std::move(body);
}

std::uint64_t add_stream_object(PdfDocument& document, std::string dictionary, StreamData data) {
    const std::uint64_t number = add_object(document, std::move(dictionary));
    document.stream_data.emplace(number, std::move(data));
    return number;
}

std::span<const std::uint8_t> stream_bytes(const StreamData& data) {
    return std::visit(
        [](const auto& held) {
            return std::span(reinterpret_cast<const std::uint8_t*>(held.data()), held.size());
        },
        data);
}

}  // namespace brevane
