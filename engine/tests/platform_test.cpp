#include "platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace brevane {
namespace {

namespace fs = std::filesystem;

// More pieces than one writev takes (1024), empty ones among them, and pieces large
// enough that the system may write part of one call: the file holds them all, in order.
TEST(CreateFileExclusively, WritesEveryPieceInOrder) {
    std::vector<std::vector<std::uint8_t>> storage;
    std::string expected;
    for (std::size_t i = 0; i < 3000; ++i) {
        const std::size_t size = i % 7 == 0 ? 0 : i % 500 == 1 ? (3u << 20) : i % 13;
        storage.emplace_back(size, static_cast<std::uint8_t>('a' + i % 26));
        expected.append(size, static_cast<char>('a' + i % 26));
    }
    const std::vector<std::span<const std::uint8_t>> pieces(storage.begin(), storage.end());
    const fs::path path = fs::temp_directory_path() / ("brevane-pieces-" + std::to_string(::getpid()));
    fs::remove(path);

    const auto outcome = create_file_exclusively(path, pieces);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, CreateOutcome::Written);
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(written == expected) << "sizes " << written.size() << " and " << expected.size();

    const auto again = create_file_exclusively(path, pieces);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, CreateOutcome::NameTaken);
    fs::remove(path);
}

}  // namespace
}  // namespace brevane
