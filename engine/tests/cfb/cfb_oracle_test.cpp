// Our container code against independent readers and writers: olefile, libgsf, msgconvert
// and Perl's OLE::Storage_Lite.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cfb.h"
#include "test_support.h"
#include "writer.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::tool_output;
using testing::source_dir;

// The helper scripts handed to python3 and perl live here, under the source tree.
fs::path tools_dir() { return source_dir() / "engine" / "tests" / "tools"; }

// A fresh folder for one test's files, removed with it.
struct ScratchDir {
    // The process id and the running test's name keep concurrent runs and different tests from
    // sharing a folder. current_test_info() is only set while a test runs, so a ScratchDir belongs
    // inside a TEST body.
    fs::path path = fs::temp_directory_path() / ("brevane-cfb-" + std::to_string(getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ScratchDir() { fs::create_directories(path); }
    // Removes the folder with everything written into it, also when an ASSERT ends the test early.
    ~ScratchDir() { fs::remove_all(path); }
    fs::path write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path goes to an outside tool.
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path / name;
    }
};

// Writes two lowercase digits per byte, high nibble first: {0x0A, 0xFF} gives "0aff". Streams are
// compared in this form against the dump's text, so a mismatch prints readably.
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

// Walks the tree depth first, keeping `path` as the current position. Each name is pushed before
// the visit and popped after it, so the caller's vector comes back unchanged. Results are keyed by
// the names joined with '/'.
void collect_streams(const CfbReader& reader, std::vector<std::string>& path, StreamMap& out) {
    const auto listing = list_cfb_storage(reader, path);
    ASSERT_TRUE(listing);
    for (const StorageEntry& entry : *listing) {
        path.push_back(entry.name);
        // Recursion stops at 64 names, so a directory whose links loop back cannot recurse without
        // end. A storage that deep falls through to read_cfb_stream and is kept only if that
        // returns data.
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
    // This uses EXPECT rather than ASSERT, since gtest's ASSERT macros only return from void
    // functions. An unopened file yields an empty map, and the comparison that follows fails with
    // both sides shown.
    EXPECT_TRUE(reader) << reader.error();
    if (!reader) return streams;
    std::vector<std::string> path;
    collect_streams(*reader, path, streams);
    return streams;
}

// olefile's reading of the file; nullopt when it refuses it.
std::optional<StreamMap> olefile_streams(const fs::path& file, bool strict) {
    std::vector<std::string> command = {"/usr/bin/python3", (tools_dir() / "olefile_dump.py").string()};
    if (strict) command.push_back("--strict");
    command.push_back(file.string());
    const auto out = tool_output(command);
    if (!out) return std::nullopt;
    StreamMap streams;
    std::size_t pos = 0;
    // Each output line is a stream path, a tab, and the stream's bytes in hex.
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
    const auto corpus = testing::corpus_dir();
    const fs::path file = corpus / "msg" / "sample-rtf-attachment.msg";
    const auto bytes = testing::read_bytes(file);
    const auto expected = olefile_streams(file, false);
    ASSERT_TRUE(expected);
    // The count pins the dump itself, so an empty or shortened olefile listing cannot pass as
    // agreement.
    EXPECT_EQ(expected->size(), 64u);
    EXPECT_EQ(our_streams(bytes), *expected);
}

TEST(CfbOracle, StorageLiteContainerReadsAsOlefileReadsIt) {
    ScratchDir dir;
    const fs::path file = dir.path / "storage-lite.cfb";
    // The Perl script writes the container; a failing script stops the test here rather than later
    // as an unreadable file.
    ASSERT_TRUE(tool_output({"perl", (tools_dir() / "storage_lite_write.pl").string(), file.string()}));
    const auto expected = olefile_streams(file, false);
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->size(), 45u);
    EXPECT_EQ(our_streams(testing::read_bytes(file)), *expected);
}

// `gsf list`: every stream with its size, as "path size".
std::optional<std::set<std::string>> gsf_streams(const fs::path& file) {
    const auto out = tool_output({"gsf", "list", file.string()});
    if (!out) return std::nullopt;
    std::set<std::string> streams;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        // Only lines starting with "f " are read. The size comes first, and everything after the
        // following whitespace is the path, so names with spaces survive. Entries are stored as
        // "path size" to match the set the test builds.
        if (!line.starts_with("f ")) continue;
        std::istringstream fields(line.substr(2));
        std::string size, path;
        fields >> size;
        std::getline(fields >> std::ws, path);
        streams.insert(path + " " + size);
    }
    return streams;
}

using Items = std::vector<std::pair<std::vector<std::string>, std::vector<std::uint8_t>>>;

std::vector<std::uint8_t> build(const Items& items) {
    CfbBuilder builder;
    // The builder is passed by value through each add_cfb_stream and moved back each time.
    for (const auto& [path, data] : items) builder = add_cfb_stream(std::move(builder), path, data);
    auto file = build_cfb(std::move(builder));
    EXPECT_TRUE(file) << file.error();
    return file ? std::move(*file) : std::vector<std::uint8_t>{};
}

std::string joined(const std::vector<std::string>& path) {
    std::string out;
    for (const auto& name : path) out += (out.empty() ? "" : "/") + name;
    return out;
}

// Produces the bytes (i * 7 + seed * 13) % 251; for example, seed 1 gives 13, 20, 27 and so on.
// The period of 251 divides neither 64 nor 512, so neighbouring mini or regular sectors hold
// different bytes.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t((i * 7 + seed * 13) % 251);
    return out;
}

// Nested storages, empty, small and large streams at the cutoff, names beyond ASCII and
// enough siblings for a tree several levels deep.
Items varied_items() {
    Items items = {
        {{"__properties_version1.0"}, pattern(32, 1)},
        {{"__recip_version1.0_#00000000", "__properties_version1.0"}, pattern(8, 2)},
        {{"__attach_version1.0_#00000000", "__substg1.0_37010102"}, pattern(4096, 3)},
        {{"__attach_version1.0_#00000000", "__substg1.0_3707001F"}, pattern(4095, 4)},
        {{"__attach_version1.0_#00000000", "__substg1.0_3701000D", "__substg1.0_0037001F"}, pattern(70, 5)},
        {{"empty"}, {}},
        {{"Stra\xC3\x9F"
          "e \xE6\x97\xA5\xE6\x9C\xAC"},
         pattern(100, 6)},
        {{"\xF0\x9F\x98\x80 face"}, pattern(9000, 7)},
    };
    // Forty more top-level streams: i = 27 gives "__substg1.0_00B27" with 37 * 27 = 999 bytes, and
    // i = 0 gives an empty stream. Their number forces a sibling tree several levels deep.
    for (unsigned i = 0; i < 40; ++i) {
        std::string name = "__substg1.0_00";
        name += char('A' + i % 26);
        name += std::to_string(i);
        items.push_back({{name}, pattern(37 * i, i)});
    }
    return items;
}

TEST(CfbOracle, WrittenFileSatisfiesOlefileStrictAndGsf) {
    ScratchDir dir;
    const Items items = varied_items();
    const fs::path file = dir.write("varied.cfb", build(items));
    StreamMap expected;
    std::set<std::string> listed;
    // Expectations come from the items themselves, not from our reader: olefile gets the joined
    // path and the hex bytes, and gsf gets the path and the size.
    for (const auto& [path, data] : items) {
        expected[joined(path)] = hex(data);
        listed.insert(joined(path) + " " + std::to_string(data.size()));
    }
    EXPECT_EQ(olefile_streams(file, true), expected);
    EXPECT_EQ(gsf_streams(file), listed);
}

TEST(CfbOracle, LargestLayoutSatisfiesOlefileStrict) {
    ScratchDir dir;
    const auto data = pattern(13'842 * 512, 9);  // with the directory, 13,843 sectors before 109 FAT sectors
    const fs::path file = dir.write("largest.cfb", build({{{"big"}, data}}));
    EXPECT_EQ(olefile_streams(file, true), (StreamMap{{"big", hex(data)}}));
}

// The corpus message placed as an attached message into a parent: its root property header
// cut to the attached form (24 bytes) and the named-property map left at the parent's top.
// The extraction must give back a file that olefile accepts in strict mode, with the
// message's streams and the header widened again, and that msgconvert reads like the original.
TEST(CfbOracle, ExtractedCorpusMessage) {
    const auto corpus = testing::corpus_dir();
    const fs::path original = corpus / "msg" / "sample-rtf-attachment.msg";
    const auto original_bytes = testing::read_bytes(original);
    const StreamMap streams = our_streams(original_bytes);
    const auto reader = open_cfb(original_bytes);
    ASSERT_TRUE(reader);
    const std::vector<std::string> attached = {"__attach_version1.0_#00000000", "__substg1.0_3701000D"};
    // The parent starts with its own 32-byte property stream at its top level.
    CfbBuilder parent = add_cfb_stream({}, std::vector<std::string>{"__properties_version1.0"}, pattern(32, 0));
    StreamMap expected;
    for (const auto& [joined_path, hex_data] : streams) {
        std::vector<std::string> path;
        // Splits on '/'. For "a/b", pos 0 finds the slash at 1 and takes "a"; pos 2 finds none,
        // clamps to 3 and takes "b"; then pos 4 ends the loop.
        for (std::size_t pos = 0; pos <= joined_path.size();) {
            const std::size_t slash = std::min(joined_path.find('/', pos), joined_path.size());
            path.push_back(joined_path.substr(pos, slash - pos));
            pos = slash + 1;
        }
        auto data = *read_cfb_stream(*reader, path);
        // The named-property streams go to the parent's top level and stay out of `expected`,
        // which lists only what is placed under the attachment.
        if (path[0] == "__nameid_version1.0") {
            parent = add_cfb_stream(std::move(parent), path, data);
            continue;
        }
        expected[joined_path] = hex(data);
        // Bytes 24 to 31 are dropped for the attached form. `expected` already holds the 32-byte
        // original, so the extraction must put those bytes back.
        if (joined_path == "__properties_version1.0") data.erase(data.begin() + 24, data.begin() + 32);
        path.insert(path.begin(), attached.begin(), attached.end());
        parent = add_cfb_stream(std::move(parent), path, data);
    }
    auto parent_file = build_cfb(std::move(parent));
    ASSERT_TRUE(parent_file) << parent_file.error();
    const auto parent_reader = open_cfb(*parent_file);
    ASSERT_TRUE(parent_reader);
    const auto extracted = extract_embedded_msg(*parent_reader, attached);
    ASSERT_TRUE(extracted) << extracted.error();

    ScratchDir dir;
    const fs::path file = dir.write("extracted.msg", *extracted);
    EXPECT_EQ(olefile_streams(file, true), expected);
    EXPECT_TRUE(gsf_streams(file));

    // msgconvert writes the converted mail to standard output. Only a few header lines are kept,
    // in the order they appear, and a failed conversion gives an empty string.
    const auto headers = [](const fs::path& msg) {
        const auto eml = tool_output({"msgconvert", "--outfile", "-", msg.string()});
        std::string kept;
        if (!eml) return kept;
        std::istringstream lines(*eml);
        for (std::string line; std::getline(lines, line);)
            for (const char* name : {"Subject:", "From:", "To:", "Date:", "Message-Id:"})
                if (line.starts_with(name)) kept += line + "\n";
        return kept;
    };
    const std::string want = headers(original);
    // Checking the original's subject keeps the final comparison from passing on two empty
    // results.
    EXPECT_NE(want.find("Subject: asdf"), std::string::npos) << want;
    EXPECT_EQ(headers(file), want);
}

}  // namespace
}  // namespace brevane
