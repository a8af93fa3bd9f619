#pragma once
// Choosing a message's body among its plain, HTML and compressed RTF forms.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "msg.h"
#include "properties.h"

namespace brevane {

// Fills `body`, `html_body` and `body_source` of `document` from the plain, HTML or
// compressed RTF body of the message storage at `path`, in that order of precedence;
// 8-bit texts use `document.code_page`, an 8-bit HTML body `html_code_page`. Appends
// its notes to `document.notes`. Never fails: an unreadable body gives "none".
void select_msg_body(MsgSource& source, std::span<const std::string> path, std::span<const StorageEntry> listing,
                     std::uint32_t html_code_page, MsgDocument& document);

// The HTML body (PidTagHtml) as binary, 8-bit or UTF-16 stream, decoded; nullopt when
// the storage has none. Adds a note when the code page is unsupported or leaves bytes
// undefined.
std::optional<std::string> read_html_body(MsgSource& source, std::span<const std::string> path,
                                          std::span<const StorageEntry> listing, std::uint32_t html_code_page,
                                          std::vector<std::string>& notes);

}  // namespace brevane
