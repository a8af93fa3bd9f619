// Code-page decoding throughput; the complexity fit shows it stays linear.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "codepage.h"

namespace {

// Only whole pieces are appended, so the result can overshoot `size` by up to one piece less a
// byte.
std::string repeat_to(std::string_view piece, std::int64_t size) {
    std::string text;
    while (static_cast<std::int64_t>(text.size()) < size) text += piece;
    return text;
}

void decode(benchmark::State& state, std::uint32_t page, std::string_view piece) {
    // state.range(0) is the target byte count. The text is built before the loop, so building it
    // is not timed.
    const std::string text = repeat_to(piece, state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(brevane::decode_code_page(page, text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    // The complexity fit uses the requested size rather than text.size(), which can be slightly
    // larger.
    state.SetComplexityN(state.range(0));
}

// Japanese text with ASCII, half-width katakana and undefined pairs mixed in.
void BM_Decode932(benchmark::State& state) { decode(state, 932, "\x82\xA0\x82\xA2 text \xB1\xB2 \x81\xAD\x81\x7F "); }
void BM_Decode1251(benchmark::State& state) { decode(state, 1251, "\xCF\xF0\xE8\xE2\xE5\xF2, text \x98 "); }
void BM_Decode65001(benchmark::State& state) {
    decode(state, 65001,
           "Gr\xC3\xBC\xC3\x9F"
           "e \xE2\x28\xA1 \xE4\xB8\xAD ");
}
// The length 8 is given explicitly because the piece contains NUL bytes. A string_view made from
// the literal alone would stop at the first NUL.
void BM_Decode1200(benchmark::State& state) { decode(state, 1200, std::string_view("A\0\x3D\xD8\x00\xDE\x00\xD8", 8)); }

}  // namespace

// With the default multiplier of 8, the sizes run 64 KiB, 512 KiB, 4 MiB and 16 MiB. oN asks for a
// linear fit across them.
BENCHMARK(BM_Decode932)->Range(1 << 16, 1 << 24)->Complexity(benchmark::oN);
BENCHMARK(BM_Decode1251)->Range(1 << 16, 1 << 24)->Complexity(benchmark::oN);
BENCHMARK(BM_Decode65001)->Range(1 << 16, 1 << 24)->Complexity(benchmark::oN);
BENCHMARK(BM_Decode1200)->Range(1 << 16, 1 << 24)->Complexity(benchmark::oN);
