// Output names from arbitrary sender, subject and date texts (three lines of the input):
// valid UTF-8 without "/" or NUL, never a Windows device name (COM and LPT with a
// superscript digit included), and room for any number within 255 bytes.
#include "file_naming.h"
#include "utf8.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view fields[3];
    for (auto& field : fields) {
        const std::size_t end = rest.find('\n');
        field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    const std::string stem = brevane::message_file_stem(fields[0], fields[1], fields[2]);
    if (stem.empty() || !brevane::is_valid_utf8(stem)) std::abort();
    if (stem.find('/') != std::string::npos || stem.find('\0') != std::string::npos) std::abort();
    if (stem.size() + std::string_view(" (18446744073709551615).pdf").size() > brevane::kMaxFileNameBytes) std::abort();
    std::string base = stem.substr(0, stem.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        if (base == device) std::abort();
    }
    const bool com_or_lpt = base.starts_with("COM") || base.starts_with("LPT");
    const std::string number = com_or_lpt ? base.substr(3) : std::string();
    if (com_or_lpt && ((number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\u00B9" ||
                       number == "\u00B2" || number == "\u00B3")) {
        std::abort();
    }
    return 0;
}
