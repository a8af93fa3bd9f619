/*
 * Tests write_staged_file and the publish step of the staged file it returns, once for each
 * Staging kind. Pieces are written in full and in order, even across thousands of pieces and very
 * large ones. Publishing never replaces an existing name, whether a file, a folder or a dangling
 * link, and a file refused a name can still be published under another. A staged file dropped
 * unpublished leaves the folder as it was. Failures come back as the system's error text, for a
 * missing folder and for a full file system. The small helpers list folders in a stable order and
 * view text as bytes.
 */
#include "platform.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;
using testing::SmallFileSystem;

// Each test below loops over both kinds, so every check holds for the unnamed file and for the
// hidden temporary name alike.
constexpr Staging kStagings[] = {Staging::Unnamed, Staging::HiddenName};

// The label also names the output file in the first test, so the two runs write different paths.
const char* staging_name(Staging staging) { return staging == Staging::Unnamed ? "unnamed file" : "hidden name"; }

// directory_iterator yields entries in no set order; sorting lets listings be compared with
// EXPECT_EQ.
std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A view over the text's own bytes, not a copy: the text must outlive the span, as the string
// literals used here do.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// More pieces than one writev takes (1024), empty ones among them, and pieces large
// enough that the system may write part of one call: the file holds them all, in order.
TEST(WriteStagedFile, WritesEveryPieceInOrder) {
    std::vector<std::vector<std::uint8_t>> storage;
    std::string expected;
    for (std::size_t i = 0; i < 3000; ++i) {
        // Every seventh piece is empty and pieces at i % 500 == 1 take 3 MiB (3 << 20 bytes); the
        // rest take i % 13 bytes. For example i = 1, 501, 1501, 2001 and 2501 give 3 MiB, but i =
        // 1001 is a multiple of 7 and so is empty.
        const std::size_t size = i % 7 == 0 ? 0 : i % 500 == 1 ? (3u << 20) : i % 13;
        // The fill letter cycles a to z with the index, so a piece written twice, skipped or out
        // of place changes the content.
        storage.emplace_back(size, static_cast<std::uint8_t>('a' + i % 26));
        expected.append(size, static_cast<char>('a' + i % 26));
    }
    // The spans point into storage, which is not resized after this, so they stay valid for both
    // runs.
    const std::vector<std::span<const std::uint8_t>> pieces(storage.begin(), storage.end());
    const ScratchFolder scratch("pieces");
    for (const Staging staging : kStagings) {
        SCOPED_TRACE(staging_name(staging));
        const fs::path path = scratch.path() / (std::string(staging_name(staging)) + ".pdf");
        auto file = write_staged_file(scratch.path(), pieces, staging);
        ASSERT_TRUE(file) << file.error();
        // publish returns a result whose value tells a written file from a taken name; only a
        // failure carries an error.
        const auto outcome = file->publish(path);
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(*outcome, CreateOutcome::Written);
        const std::string written = read_file(path);
        // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing megabytes of content;
        // the message gives only the two sizes.
        EXPECT_TRUE(written == expected) << "sizes " << written.size() << " and " << expected.size();
    }
}

// Until it is named the file is out of sight (an unnamed file has no entry at all); a
// taken name, whatever holds it, is left alone and the file waits for the next name;
// a file never named leaves nothing.
TEST(WriteStagedFile, NamedOnlyWhereNothingIs) {
    for (const Staging staging : kStagings) {
        SCOPED_TRACE(staging_name(staging));
        const ScratchFolder scratch("staged");
        const fs::path folder = scratch.path();
        // Three kinds of occupant hold a name: a regular file, a directory and a symbolic link to
        // a path that does not exist.
        std::ofstream(folder / "file.pdf") << "old";
        fs::create_directory(folder / "folder.pdf");
        fs::create_symlink(folder / "nowhere", folder / "dangling.pdf");
        // The listing before staging, to compare against while the file is staged and after it is
        // gone.
        const std::vector<std::string> before = folder_entries(folder);
        const std::span<const std::uint8_t> pieces[] = {bytes_of("%PDF-"), bytes_of("1.7")};
        {
            auto file = write_staged_file(folder, pieces, staging);
            ASSERT_TRUE(file) << file.error();
            const auto during = folder_entries(folder);
            // An unnamed file adds no entry; a hidden one adds exactly one entry, starting
            // ".brevane-" and ending ".tmp".
            if (staging == Staging::Unnamed) {
                EXPECT_EQ(during, before);
            } else {
                ASSERT_EQ(during.size(), before.size() + 1);
                EXPECT_EQ(std::count_if(during.begin(), during.end(),
                                        [](const std::string& name) {
                                            return name.starts_with(".brevane-") && name.ends_with(".tmp");
                                        }),
                          1);
            }
            // Each taken name yields NameTaken as a value, not an error, and the same staged file
            // stays ready for the next attempt.
            for (const char* taken : {"file.pdf", "folder.pdf", "dangling.pdf"}) {
                SCOPED_TRACE(taken);
                const auto outcome = file->publish(folder / taken);
                ASSERT_TRUE(outcome) << outcome.error();
                EXPECT_EQ(*outcome, CreateOutcome::NameTaken);
            }
            const auto outcome = file->publish(folder / "new.pdf");
            ASSERT_TRUE(outcome) << outcome.error();
            EXPECT_EQ(*outcome, CreateOutcome::Written);
        }
        // Only new.pdf is added: the hidden name has gone once the file is published and out of
        // scope.
        std::vector<std::string> after = before;
        after.push_back("new.pdf");
        std::sort(after.begin(), after.end());
        EXPECT_EQ(folder_entries(folder), after);
        EXPECT_EQ(read_file(folder / "new.pdf"), "%PDF-1.7");
        // The refused publish left the existing file's content as it was.
        EXPECT_EQ(read_file(folder / "file.pdf"), "old");
        EXPECT_FALSE(fs::exists(folder / "nowhere")) << "the link was not followed";

        { auto unnamed = write_staged_file(folder, pieces, staging); }
        EXPECT_EQ(folder_entries(folder), after);
    }
}

TEST(WriteStagedFile, MissingFolderIsAnError) {
    const ScratchFolder scratch("no-folder");
    for (const Staging staging : kStagings) {
        SCOPED_TRACE(staging_name(staging));
        // An empty piece list still needs the folder; the error text is the system's message for a
        // missing path.
        const auto file = write_staged_file(scratch.path() / "missing", {}, staging);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), "No such file or directory");
    }
}

// A write that fills the file system fails and leaves nothing, not even a hidden name.
TEST(WriteStagedFile, FullFileSystemLeavesNothing) {
    const ScratchFolder scratch("full");
    // A 1 MiB tmpfs mounted inside the scratch folder and unmounted when the test ends.
    const SmallFileSystem small(scratch.path() / "small", "1m");
    ASSERT_TRUE(small.mounted()) << "mounting a tmpfs needs root: " << small.error();
    // 3 MiB is three times the space the file system has, so the write cannot complete.
    const std::vector<std::uint8_t> big(3u << 20, 'x');
    const std::span<const std::uint8_t> pieces[] = {big};
    for (const Staging staging : kStagings) {
        SCOPED_TRACE(staging_name(staging));
        const auto file = write_staged_file(scratch.path() / "small", pieces, staging);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), "No space left on device");
        // The failed write removed its hidden name too, leaving the mounted folder empty.
        EXPECT_TRUE(folder_entries(scratch.path() / "small").empty());
    }
}

}  // namespace
}  // namespace brevane
