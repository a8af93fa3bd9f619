// The MIME reader against GMime 3 on the same generated mbox, in one run: both split the
// mbox, parse every message and transfer-decode every leaf part.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include "mime_corpus.h"

namespace {

// Generates the corpus once, on the first call, and shares it between both benchmarks so that both
// read identical bytes.
const std::string& mbox() {
    static const std::string data = brevane::bench::generated_mbox();
    return data;
}

void set_counters(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(mbox().size()));
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * brevane::bench::kMboxMessages, benchmark::Counter::kIsRate);
}

// Callback for g_mime_message_foreach. It skips anything that is not a leaf GMimePart or has no
// content. Otherwise it writes the content into a memory stream, which undoes the transfer
// encoding, and adds the stream's length to the size_t behind `decoded`.
void decode_leaf(GMimeObject*, GMimeObject* part, gpointer decoded) {
    if (!GMIME_IS_PART(part)) return;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (content == nullptr) return;
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    *static_cast<std::size_t*>(decoded) += static_cast<std::size_t>(g_mime_stream_length(out));
    g_object_unref(out);
}

std::size_t read_mbox_with_gmime(const std::string& data) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    g_mime_parser_set_format(parser, GMIME_FORMAT_MBOX);
    std::size_t decoded = 0, messages = 0;
    // Reads messages in mbox format until the stream ends or a message fails to parse.
    while (!g_mime_parser_eos(parser)) {
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        if (message == nullptr) break;
        ++messages;
        g_mime_message_foreach(message, decode_leaf, &decoded);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    // Aborts unless every generated message was read, so neither side can look faster by parsing
    // fewer messages.
    if (messages != brevane::bench::kMboxMessages) std::abort();
    return decoded;
}

void BM_Brevane(benchmark::State& state) {
    const std::string& data = mbox();  // generated before timing starts
    for (auto _ : state) benchmark::DoNotOptimize(brevane::bench::read_mbox_with_brevane(data));
    set_counters(state);
}

void BM_GMime(benchmark::State& state) {
    g_mime_init();
    const std::string& data = mbox();
    for (auto _ : state) benchmark::DoNotOptimize(read_mbox_with_gmime(data));
    set_counters(state);
}

BENCHMARK(BM_Brevane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GMime)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
