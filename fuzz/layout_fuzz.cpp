// Laying out any text gives at least one page and never crashes: the input is split at
// NUL bytes into a header value, a body and attachment lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pdfout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    while (pieces.size() < 2) {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) break;
        pieces.emplace_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    pieces.emplace_back(rest);
    pieces.resize(3);

    brevane::PdfDocument document = brevane::new_pdf_document();
    const std::vector<brevane::HeaderLine> header_lines = {{"Subject", pieces[0]}};
    const std::vector<std::string> attachment_lines = {pieces[2]};
    std::vector<brevane::InlineImage> no_images;
    brevane::lay_out_section(document, header_lines, pieces[1], no_images, {}, attachment_lines);
    if (document.pages.empty()) std::abort();
    return 0;
}
