#pragma once
// Header blocks: fields unfolded and their encoded words decoded.
#include <string>
#include <string_view>

#include "mime.h"

namespace brevane {

struct HeaderBlock {
    HeaderMap fields;
    std::string_view body;  // a view of the bytes after the blank line; empty without one
};

// Splits `bytes` into header fields and body. Lines without a colon, and continuation
// lines before the first field, are dropped; names and values are read as UTF-8.
HeaderBlock parse_header_block(std::string_view bytes);

// RFC 2047 decoding of one field value. An unclosed "=?" stays as it stands; white space
// between two adjacent encoded words is dropped.
std::string decode_encoded_words(std::string_view value);

}  // namespace brevane
