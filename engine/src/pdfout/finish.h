#pragma once
// The finished file in one piece, for readers that want it whole: the tests, the fuzz
// targets and the benchmarks. The program writes it from pdf_file_pieces instead.
#include <string>
#include <string_view>

#include "pdfout.h"

namespace brevane {

// The bytes of finish_pdf_file's file, joined.
std::string finish_pdf(PdfDocument document, std::string_view title);

}  // namespace brevane
