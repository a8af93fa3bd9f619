// Random bytes for the secrets of a window: the style nonce and the bridge key.
#include "context.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace brevane {

std::expected<void, std::string> fill_random_bytes(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace brevane
