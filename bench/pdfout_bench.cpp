// Measuring and wrapping a megabyte of Latin and of CJK text, building the glyph index,
// and finishing a 100-page document.
#include <benchmark/benchmark.h>

#include <string>

#include "finish.h"
#include "fonts.h"
#include "measure.h"
#include "page.h"
#include "pdfout.h"

namespace {

// About 1 MB of European prose with spaces, or of Chinese without any.
std::string megabyte_of(std::string_view sample) {
    std::string text;
    while (text.size() < (1 << 20)) text += sample;
    return text;
}

const std::string& latin_text() {
    static const std::string text =
        megabyte_of("Gr\xC3\xBC\xC3\x9F"
                    "e aus K\xC3\xB6ln \xE2\x80\x94 the quick brown fox jumps over the lazy dog. ");
    return text;
}

const std::string& cjk_text() {
    static const std::string text =
        megabyte_of("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE6\xB5\x8B\xE8\xAF\x95\xE3\x80\x82"
                    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C");
    return text;
}

void set_bytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// The first lookup of an embedded-font character builds the index; later ones read it.
// Registered first, so that it runs before anything else looks a glyph up.
void BM_FirstGlyphLookupIndexBuild(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(brevane::find_glyph(0x4E2D));
}
BENCHMARK(BM_FirstGlyphLookupIndexBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MeasureLatin(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(brevane::measure_text(3, latin_text(), 10));
    set_bytes(state, latin_text());
}
BENCHMARK(BM_MeasureLatin)->Unit(benchmark::kMillisecond);

void BM_MeasureCjk(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(brevane::measure_text(3, cjk_text(), 10));
    set_bytes(state, cjk_text());
}
BENCHMARK(BM_MeasureCjk)->Unit(benchmark::kMillisecond);

void BM_WrapLatin(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(brevane::wrap_text(latin_text(), 499.28));
    set_bytes(state, latin_text());
}
BENCHMARK(BM_WrapLatin)->Unit(benchmark::kMillisecond);

// One paragraph without a space: every line is cut out of a single megabyte-long word.
void BM_WrapCjk(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(brevane::wrap_text(cjk_text(), 499.28));
    set_bytes(state, cjk_text());
}
BENCHMARK(BM_WrapCjk)->Unit(benchmark::kMillisecond);

// 100 pages of 50 lines mixing Helvetica with both embedded fonts, then the whole file.
void BM_Finish100Pages(benchmark::State& state) {
    std::size_t file_size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        brevane::PdfDocument document = brevane::new_pdf_document();
        std::string content;
        std::vector<std::uint64_t> images;
        for (int page = 0; page < 100; ++page) {
            for (int line = 0; line < 50; ++line) {
                double x = 48;
                const double y = 793.89 - 14 * line;
                std::string run = "Line of ordinary text on the page, number " + std::to_string(line);
                brevane::write_text_run(document, content, run, 3, 10, x, y, false, 0);
                run = "\xCE\xB1\xCE\xB2\xCE\xB3 \xD0\x96";
                brevane::write_text_run(document, content, run, 3, 10, x, y, true, 0);
                run = "\xE4\xB8\xAD\xE6\x96\x87";
                brevane::write_text_run(document, content, run, 3, 10, x, y, true, 1);
            }
            brevane::finish_page(document, content, images);
        }
        state.ResumeTiming();
        const std::string file = brevane::finish_pdf(std::move(document), "Benchmark");
        file_size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_MB"] = static_cast<double>(file_size) / 1e6;
}
BENCHMARK(BM_Finish100Pages)->Unit(benchmark::kMillisecond);

}  // namespace
