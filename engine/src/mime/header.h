#pragma once
// Header blocks: fields unfolded and their encoded words decoded.
#include <string>
#include <string_view>

#include "mime.h"

namespace brevane {

struct HeaderBlock {
    HeaderMap fields;
    std::string_view body;  // a view of the bytes after the header block
};

// Splits `bytes` into header fields and body; a UTF-8 byte order mark at the start is
// skipped. Data whose first line is not blank and no field, continuation or mbox "From "
// line has no header block: all of it is the body. The header block ends at the first
// blank line; data without one ends inside it, and its body is the text from the first
// line that is no header line on (empty when every line is one). Within a header block
// that ends in a blank line, lines without a colon, and continuation lines before the
// first field, are dropped. Names and values are read as UTF-8.
HeaderBlock parse_header_block(std::string_view bytes);

// RFC 2047 decoding of one field value. An unclosed "=?" stays as it stands; white space
// between two adjacent encoded words is dropped.
std::string decode_encoded_words(std::string_view value);

}  // namespace brevane
