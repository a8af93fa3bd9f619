// Report bytes as text for the page: UTF-8 with replacement, trimmed of white space.
#include "tasks.h"

#include "utf8.h"
#include "white_space.h"

namespace brevane {

std::string report_text(std::string_view bytes) { return std::string(trim_white_space(decode_utf8_lossy(bytes))); }

}  // namespace brevane
