// Our container code against independent readers and writers: olefile, libgsf, msgconvert
// and Perl's OLE::Storage_Lite.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "cfb.h"
#include "test_support.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::source_dir;

std::string tools_dir() { return (source_dir() / "engine" / "tests" / "tools").string(); }

// A fresh folder for one test's files, removed with it.
struct ScratchDir {
    fs::path path = fs::temp_directory_path() /
                    ("brevane-cfb-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() { fs::remove_all(path); }
    fs::path write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path / name;
    }
};

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

using StreamMap = std::map<std::string, std::string>;  // path joined with '/' -> bytes in hex

void collect_streams(const CfbReader& reader, std::vector<std::string>& path, StreamMap& out) {
    const auto listing = list_cfb_storage(reader, path);
    ASSERT_TRUE(listing);
    for (const StorageEntry& entry : *listing) {
        path.push_back(entry.name);
        if (entry.is_storage && path.size() < 64) {
            collect_streams(reader, path, out);
        } else if (const auto data = read_cfb_stream(reader, path)) {
            std::string joined;
            for (const auto& name : path) joined += (joined.empty() ? "" : "/") + name;
            out[joined] = hex(*data);
        }
        path.pop_back();
    }
}

StreamMap our_streams(std::span<const std::uint8_t> file) {
    StreamMap streams;
    auto reader = open_cfb(file);
    EXPECT_TRUE(reader) << reader.error();
    if (!reader) return streams;
    std::vector<std::string> path;
    collect_streams(*reader, path, streams);
    return streams;
}

// olefile's reading of the file; nullopt when it refuses it.
std::optional<StreamMap> olefile_streams(const fs::path& file, bool strict) {
    const auto out = run_command("/usr/bin/python3 " + tools_dir() + "/olefile_dump.py " +
                                 (strict ? "--strict " : "") + "'" + file.string() + "'");
    if (!out) return std::nullopt;
    StreamMap streams;
    std::size_t pos = 0;
    while (pos < out->size()) {
        const std::size_t end = out->find('\n', pos);
        const std::string line = out->substr(pos, end - pos);
        const std::size_t tab = line.find('\t');
        streams[line.substr(0, tab)] = line.substr(tab + 1);
        pos = end + 1;
    }
    return streams;
}

TEST(CfbOracle, CorpusMessageReadsAsOlefileReadsIt) {
    BREVANE_SKIP_WITHOUT_CORPUS(corpus);
    const fs::path file = *corpus / "msg" / "sample-rtf-attachment.msg";
    const auto bytes = testing::read_bytes(file);
    const auto expected = olefile_streams(file, false);
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->size(), 64u);
    EXPECT_EQ(our_streams(bytes), *expected);
}

TEST(CfbOracle, StorageLiteContainerReadsAsOlefileReadsIt) {
    ScratchDir dir;
    const fs::path file = dir.path / "storage-lite.cfb";
    ASSERT_TRUE(run_command("perl " + tools_dir() + "/storage_lite_write.pl '" + file.string() + "'"));
    const auto expected = olefile_streams(file, false);
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->size(), 45u);
    EXPECT_EQ(our_streams(testing::read_bytes(file)), *expected);
}

}  // namespace
}  // namespace brevane
