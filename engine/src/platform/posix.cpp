// The file layer through POSIX calls: opening inputs without blocking and creating
// outputs exclusively.
#include "platform.h"

#include "utf8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>

namespace brevane {
namespace {

constexpr std::size_t kReadChunk = 1 << 20;

std::string system_error_text(int error) { return std::generic_category().message(error); }

// A large input fills fresh memory at once; taking it in huge pages where the system
// offers them saves a page fault for every 4 KB. Advice only: a refusal changes nothing.
void prefer_huge_pages(std::span<std::uint8_t> buffer) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    const auto first = (reinterpret_cast<std::uintptr_t>(buffer.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(buffer.data() + buffer.size()) & ~(kHugePage - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)buffer;
#endif
}

// Closes the descriptor when the scope ends, however it ends.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The pieces go out with as few calls as the system allows, each piece from where it
// lies; a short write goes on from the first byte not written.
bool write_all(int fd, std::span<const std::span<const std::uint8_t>> pieces, int& error) {
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const auto piece : pieces) {
        if (!piece.empty()) vectors.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
    }
    std::size_t next = 0;
    while (next < vectors.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - next, IOV_MAX));
        const ssize_t written = ::writev(fd, vectors.data() + next, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        auto done = static_cast<std::size_t>(written);
        while (next < vectors.size() && done >= vectors[next].iov_len) done -= vectors[next++].iov_len;
        if (done > 0) {
            vectors[next].iov_base = static_cast<std::uint8_t*>(vectors[next].iov_base) + done;
            vectors[next].iov_len -= done;
        }
    }
    return true;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string path_to_utf8(const std::filesystem::path& path) { return decode_utf8_lossy(path.native()); }

std::expected<FileBytes, std::string> read_input_file(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO without it waits for a writer that may never come.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(system_error_text(errno));
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return std::unexpected(system_error_text(errno));
    if (S_ISDIR(status.st_mode)) return std::unexpected(system_error_text(EISDIR));
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(std::string("not a regular file (a pipe, device or socket)"));
    }
    // One byte beyond the size finds the end with the first read; the loop still reads
    // to the end whatever the size said, since the file may change meanwhile.
    FileBytes bytes(static_cast<std::size_t>(status.st_size) + 1);
    prefer_huge_pages(bytes);
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) bytes.resize(size + std::max(kReadChunk, size / 2));
        const ssize_t got = ::read(file.fd, bytes.data() + size, bytes.size() - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error_text(errno));
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
    return bytes;
}

std::expected<CreateOutcome, std::string> create_file_exclusively(
    const std::filesystem::path& path, std::span<const std::span<const std::uint8_t>> pieces) {
    // O_EXCL never follows a link in the last component: a dangling link counts as taken.
    FileDescriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
    if (file.fd < 0) {
        if (errno == EEXIST) return CreateOutcome::NameTaken;
        return std::unexpected(system_error_text(errno));
    }
    int error = 0;
    bool written = write_all(file.fd, pieces, error);
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0 && written) {
        error = errno;
        written = false;
    }
    if (!written) {
        ::unlink(path.c_str());  // our own partial file
        return std::unexpected(system_error_text(error));
    }
    return CreateOutcome::Written;
}

}  // namespace brevane
