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

// Splits `bytes` into header fields and body; a UTF-8 byte order mark and then an mbox
// "From " line at the start are skipped. The lines before the first blank line (all of
// them without one) decide: when none is a field (RFC 5322: a name of printable ASCII,
// optional blanks, the colon), there is no header block and all of it is the body. Else
// the header block runs to the last field or continuation line among them; a line in it
// that is neither is read as a field when it holds a colon and dropped otherwise, as is a
// continuation line before the first field. The body follows the blank line, or starts at
// the first line after the header block when lines stand between the two. A first line
// that is blank opens an empty header block. Names and values are read as UTF-8; lines
// end in LF, with any CR before it.
HeaderBlock parse_header_block(std::string_view bytes);

// RFC 2047 decoding of one field value. An unclosed "=?" stays as it stands; white space
// between two adjacent encoded words is dropped.
std::string decode_encoded_words(std::string_view value);

}  // namespace brevane
