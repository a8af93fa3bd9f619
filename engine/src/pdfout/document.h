#pragma once
// The objects of a document under construction, numbered in creation order.
#include <cstdint>
#include <span>
#include <string>

#include "pdfout.h"

namespace brevane {

// Appends `body` and returns its object number (the new object count).
std::uint64_t add_object(PdfDocument& document, std::string body);
// Replaces the body of existing object `number` (1 to the object count).
void set_object(PdfDocument& document, std::uint64_t number, std::string body);
// Appends a stream object: `dictionary` (with its /Length) followed by `data`, which is
// taken over, not copied; returns its object number.
std::uint64_t add_stream_object(PdfDocument& document, std::string dictionary, StreamData data);
// The bytes of stream data, whichever form holds them.
std::span<const std::uint8_t> stream_bytes(const StreamData& data);

}  // namespace brevane
