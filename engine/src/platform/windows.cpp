// The file layer through Win32 calls: paths as UTF-16, inputs opened for reading only,
// outputs written under a hidden name and moved to their own by a move that never
// replaces. A failure that POSIX systems share is described with
// the POSIX layer's text, so a report reads the same on both.
#include "platform.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "ascii.h"
#include "hidden_name.h"

namespace brevane {
namespace {

// One ReadFile or WriteFile moves at most this much: its count is 32 bits.
constexpr DWORD kMaxTransfer = 1u << 30;
constexpr std::size_t kReadChunk = 1 << 20;
constexpr int kMaxHiddenNameTries = 100;

// The texts of the GNU C library's strerror, which the POSIX layer reports.
std::string error_text(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return "Cannot allocate memory";
    case ERROR_FILENAME_EXCED_RANGE:
        return "File name too long";
    case ERROR_WRITE_PROTECT:
        return "Read-only file system";
    case ERROR_DIRECTORY:
        return "Not a directory";
    case ERROR_INVALID_NAME:
        return "Invalid argument";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "Too many open files";
    case ERROR_CANT_RESOLVE_FILENAME:
        return "Too many levels of symbolic links";
    default:
        return "Windows error " + to_decimal(error);
    }
}

bool names_a_directory(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool names_an_entry(const std::filesystem::path& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Closes the handle when the scope ends, however it ends.
struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit FileHandle(HANDLE h) : handle(h) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

bool write_all(HANDLE file, std::span<const std::span<const std::uint8_t>> pieces, DWORD& error) {
    for (auto bytes : pieces) {
        while (!bytes.empty()) {
            const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kMaxTransfer));
            DWORD written = 0;
            if (!::WriteFile(file, bytes.data(), count, &written, nullptr)) {
                error = ::GetLastError();
                return false;
            }
            bytes = bytes.subspan(written);
        }
    }
    return true;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
    if (text.empty()) return {};
    // Ill-formed input becomes U+FFFD: the caller hands UTF-8 that it has checked.
    const int source = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), source, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), source, wide.data(), length);
    return std::filesystem::path(std::move(wide));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    // A lone surrogate, which NTFS names may hold, becomes U+FFFD.
    const int source = static_cast<int>(std::min<std::size_t>(wide.size(), std::numeric_limits<int>::max()));
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), source, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), source, text.data(), length, nullptr, nullptr);
    return text;
}

std::expected<FileBytes, std::string> read_input_file(const std::filesystem::path& path) {
    FileHandle file{::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Windows refuses to open a folder as a file with "access denied".
        if (error == ERROR_ACCESS_DENIED && names_a_directory(path))
            return std::unexpected(std::string("Is a directory"));
        return std::unexpected(error_text(error));
    }
    if (::GetFileType(file.handle) != FILE_TYPE_DISK) {
        return std::unexpected(std::string("not a regular file (a pipe, device or socket)"));
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.handle, &size)) return std::unexpected(error_text(::GetLastError()));
    // One byte beyond the size finds the end with the first read; the loop still reads
    // to the end whatever the size said, since the file may change meanwhile.
    FileBytes bytes(static_cast<std::size_t>(size.QuadPart) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(filled + std::max(kReadChunk, filled / 2));
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, kMaxTransfer));
        DWORD got = 0;
        if (!::ReadFile(file.handle, bytes.data() + filled, count, &got, nullptr)) {
            return std::unexpected(error_text(::GetLastError()));
        }
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), hidden_path_(std::exchange(other.hidden_path_, {})) {}

StagedFile::~StagedFile() {
    if (!hidden_path_.empty()) ::DeleteFileW(hidden_path_.c_str());
}

// Windows has no unnamed files: the output is always written under a hidden name.
std::expected<StagedFile, std::string> write_staged_file(const std::filesystem::path& folder,
                                                         std::span<const std::span<const std::uint8_t>> pieces,
                                                         Staging) {
    const std::filesystem::path place = folder.empty() ? std::filesystem::path(L".") : folder;
    // Declared first so that it is removed after the handle is closed.
    StagedFile staged;
    for (int tries = 1;; ++tries) {
        std::filesystem::path hidden = place / hidden_file_name();
        FileHandle file{::CreateFileW(hidden.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr)};
        if (file.handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS && tries < kMaxHiddenNameTries) continue;
            return std::unexpected(error_text(error));
        }
        staged.hidden_path_ = std::move(hidden);
        DWORD error = 0;
        if (!write_all(file.handle, pieces, error)) return std::unexpected(error_text(error));
        if (!::CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE))) {
            return std::unexpected(error_text(::GetLastError()));
        }
        return staged;
    }
}

std::expected<CreateOutcome, std::string> StagedFile::publish(const std::filesystem::path& path) {
    // The final file is an ordinary one; a crash between these two calls leaves the
    // temporary file visible, never a part under the final name.
    if (!::SetFileAttributesW(hidden_path_.c_str(), FILE_ATTRIBUTE_NORMAL))
        return std::unexpected(error_text(::GetLastError()));
    // Without MOVEFILE_REPLACE_EXISTING the move refuses any existing entry.
    if (!::MoveFileExW(hidden_path_.c_str(), path.c_str(), 0)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return CreateOutcome::NameTaken;
        // A folder of that name gives "access denied"; it is taken all the same.
        if (error == ERROR_ACCESS_DENIED && names_an_entry(path)) return CreateOutcome::NameTaken;
        return std::unexpected(error_text(error));
    }
    hidden_path_.clear();
    return CreateOutcome::Written;
}

}  // namespace brevane
