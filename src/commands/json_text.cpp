// Compact JSON text for replies: our own writer, so member order is the declared one and
// no input can make it throw.
#include "tasks.h"

#include "ascii.h"
#include "utf8.h"

namespace brevane {
namespace commands_internal {

// Decoding first means the loop sees only valid UTF-8, with each invalid sequence already replaced
// by U+FFFD.
void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : decode_utf8_lossy(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                append_hex(out, static_cast<unsigned char>(c), 2, HexCase::Lower);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

}  // namespace commands_internal

std::string write_answer_envelope(const CommandAnswer& answer) {
    // The reply text goes in unescaped, so it must already be valid JSON text; only a rejection
    // text is escaped as a string.
    if (answer.ok) return "{\"ok\":true,\"value\":" + answer.text + "}";
    std::string out = "{\"ok\":false,\"error\":";
    commands_internal::append_json_string(out, answer.text);
    out.push_back('}');
    return out;
}

}  // namespace brevane
