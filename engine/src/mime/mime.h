#pragma once
// Reading RFC 5322 / MIME messages and mbox files: the entity tree, charset decoding by
// MIME label, HTML reduced to text. Header blocks, transfer decoding and header
// parameters have their own headers beside the sources. Bytes are length-counted views
// (NUL is data); nothing here fails: malformed input is read leniently and only the
// entity tree raises notes.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

struct CharsetText {
    std::string text;         // UTF-8
    bool recognised = false;  // false: the label is unknown and the bytes were read as Latin-1
};

// Decodes `bytes` under a MIME charset label. Only UTF-8 (also for the ASCII labels),
// Latin-1, Windows-1252 and ISO 8859-15 are known; any other label gives Latin-1 with
// `recognised` false. Never fails; ill-formed UTF-8 becomes U+FFFD per maximal subpart.
CharsetText decode_charset(std::string_view bytes, std::string_view label);

// Field name (trimmed, ASCII lower-cased) to value (unfolded, encoded words decoded).
// std::string orders its keys as unsigned bytes. A later field replaces an earlier one,
// except To and Cc: their non-empty values are joined with ", " in order.
using HeaderMap = std::map<std::string, std::string>;

// One multipart/alternative that holds a leaf: the alternative, numbered from 0 in
// document order within the message, and which of its body parts holds the leaf,
// numbered from 0.
struct AlternativeBranch {
    std::size_t alternative = 0;
    std::size_t branch = 0;
    bool operator==(const AlternativeBranch&) const = default;
};

// How a leaf's body was sent, which says what its bytes are.
enum class LeafEncoding {
    Identity,  // 7bit, 8bit, none or an unknown name: line breaks at the end are layout
    Binary,    // "binary", an attached message, an unsplit multipart: content to the last byte
    Decoded,   // base64 or quoted-printable text, decoded: the sender's bytes, however the file was saved
};

struct MimePart {
    // The leading "type/subtype" of the Content-Type field, comments and blanks around it
    // skipped and the rest before the ';' ignored. Without the field, or with one that has
    // no such pair, or a second '/' right after it (RFC 2045 section 5.2), "text/plain",
    // or "message/rfc822" for a body part of a multipart/digest (RFC 2046 section 5.1.5).
    std::string content_type;
    std::optional<std::string> charset;            // lower-cased
    std::optional<std::string> filename;           // Content-Disposition filename, else Content-Type name
    std::optional<std::string> content_id;         // without angle brackets
    std::optional<std::string> disposition;        // lower-cased first segment; absent when empty
    std::string_view body;                         // transfer-decoded, exactly as sent: see parse_mime_message
    LeafEncoding encoding = LeafEncoding::Binary;  // see leaf_text
    // The multipart/alternative entities the leaf lies in, outermost first; empty outside
    // one. The leaves of one alternative are adjacent, and so are those of each of its
    // branches: a reader shows one branch of each alternative.
    std::vector<AlternativeBranch> alternatives = {};
};

// The body of `part` as text for the page: an identity-encoded leaf without every CR and
// LF at its end, any other leaf unchanged. An attachment keeps `body` as it stands, so
// a saved signature or patch is the file that was sent.
std::string_view leaf_text(const MimePart& part);

struct MimeMessage {
    HeaderMap headers;
    std::vector<MimePart> parts;  // leaf parts, depth first
    std::vector<std::string> notes;
};

inline constexpr std::string_view kNoBoundaryNote = "multipart part without a boundary; body kept as text.";
inline constexpr std::string_view kBoundaryNeverAppearsNote =
    "multipart part whose boundary never appears; body kept as text.";
inline constexpr std::string_view kNestingNote = "MIME nesting deeper than 16 levels; deeper parts not read.";
// Multipart entities at this depth or deeper are not read.
inline constexpr unsigned kMaxMimeDepth = 16;
// Body parts read from one message, at every depth together: each costs a record, so a
// message made of little more than delimiter lines would otherwise take many times its
// size in memory.
inline constexpr std::size_t kMaxMimeBodyParts = 10'000;
inline constexpr std::string_view kTooManyPartsNote =
    "MIME message has more than 10000 body parts; later parts not read.";

// Reads a whole message into its header fields and its leaf parts. Never fails: a
// multipart entity without a boundary, or whose body holds more than White_Space but no
// delimiter line, becomes one text leaf of its body as received, nesting stops at
// kMaxMimeDepth, reading stops after kMaxMimeBodyParts body parts, and each adds a note.
// Each leaf records the multipart/alternative entities it lies in and their branches.
// Each leaf's transfer encoding is decoded in place, so no second copy of a large
// attachment is made: `bytes` is overwritten, and the leaves' bodies are views into it.
MimeMessage parse_mime_message(std::span<char> bytes);

// Whether a message's `bytes` start with a header block, an empty one included: some
// line before the first blank line is a field, or the first line is blank (after a
// UTF-8 byte order mark and an mbox "From " line). Data without one is all body.
bool has_header_block(std::string_view bytes);

// Rewrites, in place, data whose lines end in CR alone or in LF CR as its copy with LF
// line ends, so that it reads as lines wherever lines are read; returns what the data
// now is, `bytes` or its start. Data without an LF gets an LF for each CR. Data whose
// first LF is followed by a CR and not preceded by one loses the CR right after each LF.
// Any other data (lines that end in LF or CR LF, a stray CR among them) stays as it is.
std::span<char> read_line_ends_as_line_feeds(std::span<char> bytes);

// The text of data saved as UTF-16 with its byte order mark (FF FE little-endian, FE FF
// big-endian), as UTF-8 without the mark; a unit that does not decode (an unpaired
// surrogate, a last odd byte) becomes U+FFFD. nullopt for data without such a mark.
std::optional<std::string> decode_utf16_text(std::string_view bytes);

// Whether data with a UTF-16 byte order mark holds binary data behind it rather than
// text: its first KiB behind the mark holds an unpaired surrogate, a NUL or another ASCII
// control but tab, LF, FF and CR. False for data without such a mark.
bool is_utf16_binary(std::string_view bytes);

// The messages of an mbox file as views into `mbox`, in order. Every line whose first
// five bytes are "From " separates two messages (text before the first is dropped); data
// without such a line is one message, empty data none.
std::vector<std::string_view> split_mbox(std::string_view mbox);

// Reduces HTML to plain lines of words in one forward scan: tags are dropped (a few
// give line breaks or cell separators), style and script contents are skipped, a fixed
// set of named and all numeric character references are decoded, and white space is
// collapsed line by line. Never fails; linear in the input.
std::string html_to_text(std::string_view html);

}  // namespace brevane
