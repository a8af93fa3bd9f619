// Extracting every storage of any container as an attached message: failures are only the
// extraction's and the writer's texts; a result re-opens and holds what the walk collected.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "cfb.h"

namespace {

using namespace brevane;

// Caps the storage paths collected per input, the root included, so one input costs at most eight
// extractions.
constexpr std::size_t kMaxExtractions = 8;
// The output size cap in bytes, counted in 512-byte units: (1 + 13,843 + 109) × 512 = 7,143,936.
constexpr std::uint64_t kLargestOutput = 512ull * (1 + 13'843 + 109);

// Aborting makes the fuzzer record any broken rule as a crash, whatever the build's assert
// setting.
void check(bool ok) {
    if (!ok) std::abort();
}

// Exact texts plus one prefix for the name error, whose tail varies with the offending name; any
// other error text aborts.
bool is_extraction_error(std::string_view e) {
    static const std::set<std::string_view> fixed = {
        "CFB storage tree exceeds extraction safety limits",
        "duplicate case-insensitive CFB stream path",
        "CFB extraction size overflow",
        "embedded CFB exceeds the 5 MiB safe writer limit (DIFAT output is not implemented)",
        "embedded MSG properties header is shorter than 24 bytes",
        "embedded MSG has no root __properties_version1.0 stream",
        "CFB layout needs more than 109 FAT sectors (DIFAT output is not implemented)",
    };
    return fixed.contains(e) || e.starts_with("CFB name is empty or exceeds 31 UTF-16 units: \"");
}

// A success must be whole 512-byte units within the cap, reopen as a Compound File and hold a root
// properties stream of at least 32 bytes whose bytes 24 to 31 are all zero.
void extract_and_check(const CfbReader& reader, const std::vector<std::string>& path) {
    const auto out = extract_embedded_msg(reader, path);
    if (!out) {
        check(is_extraction_error(out.error()));
        return;
    }
    check(out->size() % 512 == 0 && out->size() <= kLargestOutput);
    const auto copy = open_cfb(*out);
    check(copy.has_value());
    const auto props = read_cfb_stream(*copy, std::vector<std::string>{"__properties_version1.0"});
    check(props.has_value() && props->size() >= 32);
    for (std::size_t i = 24; i < 32; ++i) check((*props)[i] == 0);
}

// Every storage path reachable by listing, breadth first, a bounded number of them.
void collect_storages(const CfbReader& reader, std::vector<std::vector<std::string>>& paths) {
    // The root's empty path goes first; the vector serves as the queue, growing while index i
    // walks it.
    paths.push_back({});
    for (std::size_t i = 0; i < paths.size() && paths.size() < kMaxExtractions; ++i) {
        const auto listing = list_cfb_storage(reader, paths[i]);
        // Storages that fail to list are skipped, and paths four deep are kept but not expanded,
        // which bounds the depth.
        if (!listing || paths[i].size() >= 4) continue;
        for (const auto& entry : *listing) {
            // Only storages are queued, and none once the cap is reached.
            if (!entry.is_storage || paths.size() >= kMaxExtractions) continue;
            auto child = paths[i];
            child.push_back(entry.name);
            paths.push_back(std::move(child));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reader = open_cfb({data, size});
    if (!reader) return 0;
    std::vector<std::vector<std::string>> paths;
    collect_storages(*reader, paths);
    for (const auto& path : paths) extract_and_check(*reader, path);
    // A path absent from the container must fail to extract.
    check(!extract_embedded_msg(*reader, std::vector<std::string>{"no such storage"}).has_value());
    return 0;
}
