#pragma once
// A rendered message as the renderers hand it to the section layout and the report.
#include <cstdint>
#include <string>
#include <vector>

#include "pdfout.h"

namespace brevane {

// One message prepared for the PDF: what the layout draws, and what the report line
// and the output file name need.
struct MessageSection : SectionContent {
    std::string body_source;         // where the body came from, for the report line
    std::vector<std::string> notes;  // for the report line; never drawn
    std::string from;
    std::string subject;
    std::string date;
    std::uint64_t unsupported_chars = 0;  // characters of header values and body that print as '?'
    std::uint64_t part_count = 0;
};

}  // namespace brevane
