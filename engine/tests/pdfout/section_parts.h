#pragma once
// One section laid out from named parts, as the layout tests write them.
#include <string>
#include <vector>

#include "pdfout.h"

namespace brevane::testing {

struct Section {
    std::vector<HeaderLine> header_lines{};
    std::string body{};
    std::vector<InlineImage> images{};
    std::vector<EmbeddedFileRef> attachments{};
    std::vector<std::string> attachment_lines{};
};

inline void lay_out(PdfDocument& document, Section s) {
    lay_out_section(document, s.header_lines, s.body, s.images, s.attachments, s.attachment_lines);
}

}  // namespace brevane::testing
