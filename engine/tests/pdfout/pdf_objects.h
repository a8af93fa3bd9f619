#pragma once
// Reading a document under construction as the finished file will hold it.
#include <cstdint>
#include <string>

#include "document.h"
#include "pdfout.h"

namespace brevane::testing {

// Object `number`'s body, then its stream data where the document keeps that apart.
inline std::string object_text(const PdfDocument& document, std::uint64_t number) {
    std::string text = document.objects.at(number - 1);
    if (const auto data = document.stream_data.find(number); data != document.stream_data.end()) {
        const auto bytes = stream_bytes(data->second);
        text += "\nstream\n" + std::string(bytes.begin(), bytes.end()) + "\nendstream";
    }
    return text;
}

}  // namespace brevane::testing
