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
    brevane::SectionContent section;
    section.header_lines = {{"Subject", pieces[0]}};
    section.body = pieces[1];
    section.attachment_lines = {pieces[2]};
    brevane::lay_out_section(document, section);
    if (document.pages.empty()) std::abort();
    return 0;
}
