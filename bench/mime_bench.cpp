// Throughput of the MIME reader on a generated 10,000-message mbox: split, parse every
// message, transfer-decode every leaf; and of the base64 decoder alone on 64 MiB of
// random bytes encoded in 76-character lines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "mime.h"
#include "mime_corpus.h"
#include "transfer.h"

namespace {

void BM_ReadMbox(benchmark::State& state) {
    static const std::string mbox = brevane::bench::generated_mbox();
    for (auto _ : state) benchmark::DoNotOptimize(brevane::bench::read_mbox_with_brevane(mbox));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(mbox.size()));
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * brevane::bench::kMboxMessages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadMbox)->Unit(benchmark::kMillisecond)->UseRealTime();

// 64 MiB of random bytes in base64, lines of 76 characters ending in `line_break`.
std::string encoded_lines(std::string_view line_break) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    brevane::bench::Random random;
    std::string out;
    for (std::size_t i = 0; i < (std::size_t{64} << 20) / 3 * 4; ++i) {
        out += kAlphabet[random.next(64)];
        if (i % 76 == 75) out += line_break;
    }
    return out;
}

// Arguments: CR LF line breaks (else LF), decoding in place (else into a separate buffer
// touched before the run). In place, the copy that restores the input is not timed.
void BM_DecodeBase64(benchmark::State& state) {
    static const std::string lf = encoded_lines("\n"), crlf = encoded_lines("\r\n");
    const std::string& encoded = state.range(0) != 0 ? crlf : lf;
    const bool in_place = state.range(1) != 0;
    std::string work(encoded), out(brevane::max_base64_decoded_size(encoded.size()), '\0');
    for (auto _ : state) {
        if (in_place) {
            state.PauseTiming();
            std::memcpy(work.data(), encoded.data(), encoded.size());
            state.ResumeTiming();
        }
        const std::string_view input = in_place ? std::string_view(work) : std::string_view(encoded);
        benchmark::DoNotOptimize(brevane::decode_base64_to(input, in_place ? work.data() : out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(encoded.size()));
}
BENCHMARK(BM_DecodeBase64)
    ->ArgNames({"crlf", "in_place"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
