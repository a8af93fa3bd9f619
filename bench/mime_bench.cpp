// Throughput of the MIME reader on a generated 10,000-message mbox: split, parse every
// message, transfer-decode every leaf.
#include <benchmark/benchmark.h>

#include "mime_corpus.h"

namespace {

void BM_ReadMbox(benchmark::State& state) {
    static const std::string mbox = brevane::bench::generated_mbox();
    for (auto _ : state) benchmark::DoNotOptimize(brevane::bench::read_mbox_with_brevane(mbox));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(mbox.size()));
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * brevane::bench::kMboxMessages,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadMbox)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
