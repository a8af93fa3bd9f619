// UTF-8 decoding throughput, the first step of most text the engine reads.
#include <benchmark/benchmark.h>

#include <string>

#include "utf8.h"

static void BM_DecodeUtf8Lossy(benchmark::State& state) {
    std::string text;
    while (text.size() < (1 << 20))
        text += "Gr\xC3\xBC\xC3\x9F"
                "e, \xE4\xB8\xAD\xE6\x96\x87 and plain ASCII text. ";
    for (auto _ : state) benchmark::DoNotOptimize(brevane::decode_utf8_lossy(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecodeUtf8Lossy);
