// Both RTF readers: well-formed UTF-8 out of well-formed UTF-8 in, and text without RTF
// syntax passes the text reader unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "msg.h"
#include "rtf.h"
#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string rtf = brevane::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = brevane::rtf_to_text(rtf);
    if (!brevane::is_valid_utf8(text)) std::abort();
    if (!brevane::is_valid_utf8(brevane::rtf_to_html(rtf))) std::abort();
    if (rtf.find_first_of("\\{}\r\n") == std::string::npos && text != rtf) std::abort();
    return 0;
}
