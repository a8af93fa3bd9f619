#pragma once
// What the engine needs from the operating system, behind one small interface: reading
// an input whole, writing an output whole before it takes a name that nothing holds,
// paths from and to UTF-8 text, and the bytes of the two embedded TrueType files. The
// build picks one implementation per platform (posix.cpp; the fonts through fonts.cpp
// and an assembler file for the object format). Only standard types cross this interface.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevane {

// ---- Files ----------------------------------------------------------------------

// Leaves the elements that a vector adds by resizing uninitialised, for a buffer that
// a read fills at once: zero-filling an input first would cost a second pass over it.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

using FileBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// The whole content of a regular file, opened read-only without blocking on a FIFO or
// device. Error: the system's description, or a plain reason for a non-regular file.
[[nodiscard]] std::expected<FileBytes, std::string> read_input_file(const std::filesystem::path& path);

enum class CreateOutcome { Written, NameTaken };

// Where an output waits until it is whole. Unnamed: a file without a name in its folder
// (Linux O_TMPFILE) where the folder's file system offers one, else HiddenName: a file
// under a hidden random name beside the final one.
enum class Staging { Unnamed, HiddenName };

// An output written whole before it gets its final name, so no one ever finds part of it
// under that name. Unless `publish` names it, it is removed when this goes out of scope;
// a crash leaves nothing of an unnamed file, and of a hidden one only its hidden name.
class StagedFile {
public:
    StagedFile(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile& operator=(StagedFile&&) = delete;
    ~StagedFile();

    // Gives the file the name `path` in the folder it was written to, unless something
    // exists there (a dangling link or a folder too; nothing is followed or replaced):
    // NameTaken then, and the file waits for another name. After Written the file is
    // the caller's. Error: the system's description.
    [[nodiscard]] std::expected<CreateOutcome, std::string> publish(const std::filesystem::path& path);

private:
    friend std::expected<StagedFile, std::string> write_staged_file(const std::filesystem::path&,
                                                                    std::span<const std::span<const std::uint8_t>>,
                                                                    Staging);
    StagedFile() = default;

    int descriptor_ = -1;                // the open unnamed file, until it is named
    std::filesystem::path hidden_path_;  // the hidden name, until the file is renamed
};

// Writes all of `pieces`, one after the other, each from where it lies, into a new file
// in `folder` ("" is the current folder) that has no visible name yet. A failed write
// leaves nothing behind. Error: the system's description.
[[nodiscard]] std::expected<StagedFile, std::string> write_staged_file(
    const std::filesystem::path& folder, std::span<const std::span<const std::uint8_t>> pieces,
    Staging staging = Staging::Unnamed);

// A path from UTF-8 text, and the UTF-8 text of a path (ill-formed bytes become U+FFFD).
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// ---- Embedded fonts -------------------------------------------------------------

// DejaVu Sans 2.37: Latin, Greek, Cyrillic, Arabic and further alphabetic scripts.
std::span<const std::uint8_t> dejavu_sans_ttf();
// Droid Sans Fallback 2.55b: Chinese, Japanese and Korean.
std::span<const std::uint8_t> droid_sans_fallback_ttf();

}  // namespace brevane
