// Outlook messages: well-formed UTF-8 everywhere, no consecutive equal notes, nesting
// within bounds, a known body label, and standalone copies that read as messages.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "cfb.h"
#include "msg.h"
#include "utf8.h"

namespace {

using brevane::is_valid_utf8;

// Every text field of a message, at every depth, must be well-formed UTF-8.
void check_text(const std::string& text) {
    if (!is_valid_utf8(text)) std::abort();
}

void check(const brevane::MsgDocument& doc, int depth) {
    // depth counts embedded-message nesting, starting from 0 at the top.
    if (depth > brevane::kMaxMsgDepth) std::abort();
    for (const std::string* text :
         {&doc.message_class, &doc.subject, &doc.sender_name, &doc.sender_address, &doc.display_to, &doc.display_cc,
          &doc.display_bcc, &doc.message_id, &doc.transport_headers, &doc.body})
        check_text(*text);
    if (doc.html_body) check_text(*doc.html_body);
    for (std::size_t i = 0; i < doc.notes.size(); ++i) {
        check_text(doc.notes[i]);
        // Only adjacent duplicates are refused, so the same note may recur further apart.
        if (i > 0 && doc.notes[i] == doc.notes[i - 1]) std::abort();
    }
    const auto& s = doc.body_source;
    if (s != brevane::kBodyFromPlain && s != brevane::kBodyFromHtml && s != brevane::kBodyFromRtfHtml &&
        s != brevane::kBodyFromRtf && s != brevane::kBodyNone)
        std::abort();
    // A message with no body source must have an empty body.
    if (s == brevane::kBodyNone && !doc.body.empty()) std::abort();
    for (const auto& r : doc.recipients) {
        check_text(r.display_name);
        check_text(r.address);
    }
    for (const auto& a : doc.attachments) {
        check_text(a.name);
        check_text(a.mime_type);
        if (a.content_id) check_text(*a.content_id);
        if (!a.embedded) continue;
        check(*a.embedded, depth + 1);
        // An embedded message that has stored bytes must also stand alone as a compound file.
        if (a.data.empty()) continue;
        const auto standalone = brevane::open_cfb(a.data);
        if (!standalone) std::abort();
        const auto root = brevane::list_cfb_storage(*standalone, {});
        bool has_properties = false;
        // The root storage is listed with an empty path. A failed listing counts as empty, so it
        // fails the check below.
        for (const auto& e : root.value_or(std::vector<brevane::StorageEntry>{}))
            has_properties |= e.name == "__properties_version1.0";
        // The standalone copy needs the properties stream at its root and must open as a message.
        if (!has_properties || !brevane::open_msg(a.data)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = brevane::open_msg(std::span<const std::uint8_t>(data, size));
    // When opening fails, the error text must itself be well-formed UTF-8.
    if (doc)
        check(*doc, 0);
    else
        check_text(doc.error());
    return 0;
}
