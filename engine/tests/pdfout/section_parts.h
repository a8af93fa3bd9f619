#pragma once
// One section laid out from named parts, as the layout tests write them.
#include "pdfout.h"

namespace brevane::testing {

// Takes the section by value, so that a case can pass a braced record.
inline void lay_out(PdfDocument& document, SectionContent section) { lay_out_section(document, section); }

}  // namespace brevane::testing
