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
// optional blanks, the colon), there is no header block and all of it is the body. A
// first line that is blank opens an empty header block. `default_type` stands for a
// Content-Type that is missing or no type/subtype.
// - When no line before a blank line is a field but the first holds a colon, and
//   `default_type` is no text type (a digest's message/rfc822), those lines are a header
//   block read as below, and the body follows the blank line.
// - Without a blank line, the body begins at the first line that is neither a field nor
//   a continuation line, and the lines before it are the header block. When those name
//   the transfer encoding base64, lines with a colon after them are header lines too, and
//   the body begins at the first line that holds none and is no continuation line (when
//   there is none, at the first continuation line that holds none).
// - With one, lines after the last field (and the continuation lines right under it)
//   begin the body when the fields say it is text shown as sent: a text type and no
//   transfer encoding but 7bit, 8bit or binary. Otherwise, as before any other field, a
//   line that is neither a field nor a continuation line is read as a field when it holds
//   a colon and dropped otherwise (a continuation line after it extends the field before
//   it), and the body follows the blank line.
// Names and values are read as UTF-8. Lines end in LF, with any CR before it and one CR
// right after it; a body keeps the CR after a blank line's LF. (A file whose lines all end
// in CR alone or in LF CR is rewritten before: read_line_ends_as_line_feeds.) Never fails.
HeaderBlock parse_header_block(std::string_view bytes, std::string_view default_type);

// RFC 2047 decoding of one field value. An unclosed "=?" stays as it stands; white space
// between two adjacent encoded words is dropped.
std::string decode_encoded_words(std::string_view value);

}  // namespace brevane
