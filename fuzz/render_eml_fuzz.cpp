// Arbitrary bytes rendered as an RFC 5322 message into a finished PDF in memory: no
// crash, a PDF that starts and ends as one, and a report line that stays one line.
#include "lib.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevane;
    PdfDocument document = new_pdf_document();
    const MessageSection section = render_eml_message({reinterpret_cast<const char*>(data), size}, document);
    lay_out_section(document, section.header_lines, section.body, section.images, section.attachments,
                    section.attachment_lines);
    const std::string pdf = finish_pdf(std::move(document), section.subject);
    if (!pdf.starts_with("%PDF-1.4") || !pdf.ends_with("%%EOF\n")) std::abort();
    const std::string line = message_line("input.eml", 1, "name.pdf", pdf.size(), section);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7F) std::abort();
    }
    if (line.back() != '\n') std::abort();
    return 0;
}
