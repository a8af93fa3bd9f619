#pragma once
// An Outlook message rendered into sections, its attachments embedded.
#include "msg.h"
#include "pdfout.h"
#include "section.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brevane {

// One text per recipient of `recipient_type`, in list order: the name when there is no
// address, the address alone when the name is empty or the same, else "name <address>".
std::vector<std::string> format_recipients(std::span<const MsgRecipient> recipients, std::uint8_t recipient_type);
// format_recipients joined with "; ".
std::string join_recipients(std::span<const MsgRecipient> recipients, std::uint8_t recipient_type);

// Appends the section of `message` and then, depth first, one for every attached
// message at any depth, each headed by an "Attached message" line with its level
// (`level` + 1 for the first nesting). Attachments, the standalone .msg of an attached
// message included, are embedded into `document` as they are rendered; the document
// takes their data over from `message`. Never fails.
void render_msg_message(MsgDocument& message, PdfDocument& document, std::vector<MessageSection>& sections,
                        std::uint64_t level);

}  // namespace brevane
