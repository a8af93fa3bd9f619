// Arbitrary bytes rendered as an RFC 5322 message, and as an Outlook file, into finished
// PDFs in memory: no crash, PDFs that start and end as one, and report lines that stay
// one line.
#include "finish.h"
#include "render_eml.h"
#include "render_outlook.h"
#include "report_text.h"

#include <cstdlib>
#include <vector>

namespace {

using namespace brevane;

void check_pdf(const std::string& pdf) {
    if (!pdf.starts_with("%PDF-1.4") || !pdf.ends_with("%%EOF\n")) std::abort();
}

void check_line(const std::string& line) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7F) std::abort();
    }
    if (line.back() != '\n') std::abort();
}

void render_as_message(std::span<const std::uint8_t> bytes) {
    // As a conversion does: the document borrows from bytes decoded in place.
    std::vector<char> message(bytes.begin(), bytes.end());
    PdfDocument document = new_pdf_document();
    MessageSection section = render_eml_message(message, document, AttachmentData::Borrowed, SavedText::AsSent);
    lay_out_section(document, section);
    const std::string pdf = finish_pdf(std::move(document), section.subject);
    check_pdf(pdf);
    check_line(message_line("input.eml", 1, written_destination("name.pdf", pdf.size()), section));
}

void render_as_outlook_file(std::span<const std::uint8_t> bytes) {
    PdfDocument document = new_pdf_document();
    const auto file = render_outlook_file(bytes, document);
    if (!file) {
        check_line(refused_outlook_line("input.msg", file.error()));
        return;
    }
    if (file->sections.empty()) std::abort();
    const std::string pdf = finish_pdf(std::move(document), file->sections.front().subject);
    check_pdf(pdf);
    check_line(outlook_line("input.msg", *file, written_destination("name.pdf", pdf.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    render_as_message(bytes);
    render_as_outlook_file(bytes);
    return 0;
}
