// Outlook bodies: compressed RTF decoding and the two RTF readers, on generated RTF
// like the encapsulated HTML that mail clients write.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "msg.h"
#include "rtf.h"

namespace {

// Repeats one block of HTML tags and escaped text until the RTF reaches `bytes`, then closes the
// group, so the result is slightly longer than asked.
std::string encapsulated_html(std::size_t bytes) {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
    while (rtf.size() < bytes)
        rtf += "{\\*\\htmltag64 <p class=MsoNormal>}\\htmlrtf {\\htmlrtf0 Gr\\'fc\\'dfe aus M\\'fcnchen, "
               "\\u8212? und weiter\\htmlrtf\\par}\\htmlrtf0\r\n{\\*\\htmltag72 </p>}\r\n";
    return rtf + "}";
}

// Greedy LZFu: a reference to the longest earlier match within the ring, else a literal.
std::vector<std::uint8_t> compress(const std::string& rtf) {
    std::vector<std::uint8_t> data;
    std::size_t i = 0;
    while (i < rtf.size()) {
        // Each group starts with a control byte, patched afterwards with one bit per following
        // token: set for a two-byte reference, clear for a literal byte.
        const std::size_t control_at = data.size();
        data.push_back(0);
        for (int bit = 0; bit < 8 && i < rtf.size(); ++bit) {
            std::size_t best = 0, best_from = 0;
            // Only every seventh start within the last 4000 positions is tried. Matches stop at 17
            // bytes, the most that length minus two can encode in four bits, and they may run on
            // past `i`.
            for (std::size_t from = i > 4000 ? i - 4000 : 0; from < i; from += 7) {
                std::size_t n = 0;
                while (n < 17 && i + n < rtf.size() && rtf[from + n] == rtf[i + n]) ++n;
                if (n > best) best = n, best_from = from;
            }
            if (best >= 2) {
                // The ring position is the text position plus 207, modulo 4096. The first byte
                // holds its high eight bits; the second holds its low four bits above length minus
                // two. Example: a 5-byte match at 100 gives offset 307, so the bytes are 0x13 and
                // 0x33.
                const std::size_t offset = (best_from + 207) % 4096;
                data[control_at] |= static_cast<std::uint8_t>(1 << bit);
                data.push_back(static_cast<std::uint8_t>(offset >> 4));
                data.push_back(static_cast<std::uint8_t>((offset & 0xF) << 4 | (best - 2)));
                i += best;
            } else {
                data.push_back(static_cast<std::uint8_t>(rtf[i++]));
            }
        }
    }
    std::vector<std::uint8_t> stream;
    // The header is four little-endian 32-bit words: the data size plus the 12 header bytes that
    // follow this word, the uncompressed size, the fixed signature, and zero.
    for (const std::uint32_t v :
         {static_cast<std::uint32_t>(data.size() + 12), static_cast<std::uint32_t>(rtf.size()), 0x75465A4Cu, 0u})
        for (int k = 0; k < 4; ++k) stream.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    stream.insert(stream.end(), data.begin(), data.end());
    return stream;
}

void BM_DecompressRtf(benchmark::State& state) {
    const std::string rtf = encapsulated_html(static_cast<std::size_t>(state.range(0)));
    const auto stream = compress(rtf);
    std::vector<std::string> notes;
    // Checks the round trip once before timing and marks the run as failed if the decoder does not
    // give back the input. `notes` is reused across iterations.
    if (brevane::decompress_rtf(stream, notes).value_or("") != rtf) state.SkipWithError("round trip failed");
    for (auto _ : state) benchmark::DoNotOptimize(brevane::decompress_rtf(stream, notes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rtf.size()));
    state.SetComplexityN(state.range(0));
}
// Runs sizes of 64 KiB, 512 KiB and 4 MiB and fits the times to a linear curve.
BENCHMARK(BM_DecompressRtf)->RangeMultiplier(8)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN);

void BM_RtfToHtml(benchmark::State& state) {
    const std::string rtf = encapsulated_html(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(brevane::rtf_to_html(rtf));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rtf.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RtfToHtml)->RangeMultiplier(8)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN);

void BM_RtfToText(benchmark::State& state) {
    const std::string rtf = encapsulated_html(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(brevane::rtf_to_text(rtf));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rtf.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RtfToText)->RangeMultiplier(8)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN);

// 100,000 nested groups: the group stack must stay small and the scan linear.
void BM_RtfDeepNesting(benchmark::State& state) {
    const std::string rtf = std::string(100'000, '{') + "\\uc2 x" + std::string(100'000, '}');
    for (auto _ : state) benchmark::DoNotOptimize(brevane::rtf_to_text(rtf));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rtf.size()));
}
BENCHMARK(BM_RtfDeepNesting);

}  // namespace
