// The body of a message: plain text first, then HTML, then compressed RTF.
#include "body.h"

#include "ascii.h"
#include "bytes.h"
#include "mime.h"
#include "properties.h"
#include "rtf.h"
#include "utf8.h"
#include "white_space.h"

namespace brevane {

using namespace msg_detail;

namespace {

// Only a stream entry counts; a storage with the same name does not.
bool lists_stream(std::span<const StorageEntry> listing, std::string_view name) {
    for (const StorageEntry& e : listing)
        if (e.name == name && !e.is_storage) return true;
    return false;
}

}  // namespace

std::optional<std::string> read_html_body(MsgSource& source, std::span<const std::string> path,
                                          std::span<const StorageEntry> listing, std::uint32_t html_code_page,
                                          std::vector<std::string>& notes) {
    // The binary form is tried before the 8-bit one, both decoded under `html_code_page`; an empty
    // or unreadable stream falls through to the next form.
    for (const std::uint16_t prop_type : {kTypeBinary, kTypeString8}) {
        if (!lists_stream(listing, property_stream_name(kPidTagHtml, prop_type))) continue;
        const auto bytes = read_binary_property(source, path, kPidTagHtml, prop_type);
        if (!bytes || bytes->empty()) continue;
        DecodedText decoded = decode_with_code_page(as_text(*bytes), html_code_page);
        // An unsupported code page and undefined bytes each add one note, and the text is still
        // returned.
        if (!decoded.supported) {
            notes.push_back("HTML body: code page " + to_decimal(html_code_page) +
                            " not supported; decoded as Latin-1");
        } else if (decoded.undefined_count > 0) {
            notes.push_back("HTML body: " + to_decimal(decoded.undefined_count) +
                            " byte sequence(s) undefined in code page " + to_decimal(html_code_page) +
                            " replaced with U+FFFD");
        }
        return std::move(decoded.text);
    }
    // The UTF-16 form is read only when neither 8-bit form gave bytes, and it adds no notes.
    if (lists_stream(listing, property_stream_name(kPidTagHtml, kTypeUnicode))) {
        if (const auto bytes = read_binary_property(source, path, kPidTagHtml, kTypeUnicode))
            return decode_utf16_property(as_text(*bytes));
    }
    return std::nullopt;
}

void select_msg_body(MsgSource& source, std::span<const std::string> path, std::span<const StorageEntry> listing,
                     std::uint32_t html_code_page, MsgDocument& document) {
    // Both plain and HTML are read first, so `html_body` is filled even when the plain body wins.
    const std::string plain =
        read_string_property(source, path, listing, kPidTagBody, document.code_page, document.notes);
    document.html_body = read_html_body(source, path, listing, html_code_page, document.notes);

    // A plain body of nothing but white space counts as absent.
    if (!trim_white_space(plain).empty()) {
        document.body = plain;
        document.body_source = kBodyFromPlain;
        return;
    }
    if (document.html_body) {
        document.body = html_to_text(*document.html_body);
        document.body_source = kBodyFromHtml;
        return;
    }
    // Set before the RTF attempt, so a missing or undecodable RTF body leaves the source as none.
    document.body_source = kBodyNone;
    const auto compressed = read_binary_property(source, path, kPidTagRtfCompressed, kTypeBinary);
    if (!compressed) return;
    auto rtf = decompress_rtf(*compressed, document.notes);
    if (!rtf) {
        document.notes.push_back("compressed RTF body could not be decoded: " + rtf.error());
        return;
    }
    const std::string text = decode_utf8_lossy(*rtf);
    // The decompressed bytes are freed once the text copy exists, so both are not held during
    // conversion.
    rtf->clear();
    rtf->shrink_to_fit();
    // RTF that carries HTML, as its \fromhtml1 control word marks, is turned back into HTML, and
    // the body text is derived from that HTML as for a stored HTML body.
    if (text.find("\\fromhtml1") != std::string::npos) {
        document.html_body = rtf_to_html(text);
        document.body = html_to_text(*document.html_body);
        document.body_source = kBodyFromRtfHtml;
    } else {
        document.body = rtf_to_text(text);
        document.body_source = kBodyFromRtf;
    }
}

}  // namespace brevane
