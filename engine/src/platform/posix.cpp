// The file layer through POSIX calls: opening inputs without blocking, and outputs
// written out of sight before a link or rename that never replaces gives them a name.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "ascii.h"
#include "hidden_name.h"
#include "utf8.h"

namespace brevane {
namespace {

constexpr std::size_t kReadChunk = 1 << 20;
constexpr int kMaxHiddenNameTries = 100;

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

// Linux links an unnamed file into a folder through its /proc entry: linkat with
// AT_EMPTY_PATH would need a capability that a user does not have. Asked once, not
// once per PDF: whether /proc is there does not change during a run.
bool can_name_unnamed_files() {
    static const bool has_proc = ::access("/proc/self/fd", X_OK) == 0;
    return has_proc;
}

int open_unnamed_file(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// A kernel without O_TMPFILE opens the folder itself (EISDIR); a file system without
// it says so with EOPNOTSUPP.
bool offers_no_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// renameat2 refuses to replace; where the file system does not know its flag, a second
// link and the removal of the first refuse the same way.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

[[nodiscard]] std::expected<CreateOutcome, std::string> taken_or_error(int error) {
    if (error == EEXIST) return CreateOutcome::NameTaken;
    return std::unexpected(system_error_text(error));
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

StagedFile::StagedFile(StagedFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), hidden_path_(std::exchange(other.hidden_path_, {})) {}

StagedFile::~StagedFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!hidden_path_.empty()) ::unlink(hidden_path_.c_str());
}

std::expected<StagedFile, std::string> write_staged_file(const std::filesystem::path& folder,
                                                         std::span<const std::span<const std::uint8_t>> pieces,
                                                         Staging staging) {
    const std::filesystem::path place = folder.empty() ? std::filesystem::path(".") : folder;
    StagedFile file;
    if (staging == Staging::Unnamed && can_name_unnamed_files()) {
        file.descriptor_ = open_unnamed_file(place);
        if (file.descriptor_ < 0 && !offers_no_unnamed_files(errno)) return std::unexpected(system_error_text(errno));
    }
    for (int tries = 1; file.descriptor_ < 0; ++tries) {
        std::filesystem::path hidden = place / hidden_file_name();
        file.descriptor_ = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file.descriptor_ >= 0) {
            file.hidden_path_ = std::move(hidden);
        } else if (errno != EEXIST || tries == kMaxHiddenNameTries) {
            return std::unexpected(system_error_text(errno));
        }
    }
    int error = 0;
    if (!write_all(file.descriptor_, pieces, error)) return std::unexpected(system_error_text(error));
    // A hidden file is renamed by its name; an unnamed one needs its descriptor until then.
    if (!file.hidden_path_.empty() && ::close(std::exchange(file.descriptor_, -1)) != 0) {
        return std::unexpected(system_error_text(errno));
    }
    return file;
}

std::expected<CreateOutcome, std::string> StagedFile::publish(const std::filesystem::path& path) {
    if (hidden_path_.empty()) {
        const std::string self = "/proc/self/fd/" + to_decimal(descriptor_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return taken_or_error(errno);
        if (::close(std::exchange(descriptor_, -1)) != 0) {
            const int error = errno;
            ::unlink(path.c_str());  // a file whose last bytes may be lost is not whole
            return std::unexpected(system_error_text(error));
        }
        return CreateOutcome::Written;
    }
    if (!rename_without_replacing(hidden_path_, path)) return taken_or_error(errno);
    hidden_path_.clear();
    return CreateOutcome::Written;
}

}  // namespace brevane
