// Laying out a message body: wrapping, shaping, font choice per character and page
// breaks, for Latin text and for text that mixes Arabic, Hebrew and Chinese into it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pdfout.h"

namespace {

std::string body_of(std::size_t bytes, std::string_view paragraph) {
    // Whole paragraphs are appended until the requested size is reached, so the body may run
    // slightly past it.
    std::string body;
    while (body.size() < bytes) body += paragraph;
    return body;
}

void lay_out_body(benchmark::State& state, std::string_view paragraph) {
    brevane::SectionContent section;
    // The header lines are fixed, so only the body's size changes between runs.
    section.header_lines = {{"From", "Alice <alice@example.org>"}, {"Subject", "Report"}};
    section.body = body_of(static_cast<std::size_t>(state.range(0)), paragraph);
    const std::string& body = section.body;
    for (auto _ : state) {
        // A fresh document each iteration keeps pages from building up across runs. Each run lays
        // out the whole body from an empty document.
        brevane::PdfDocument document = brevane::new_pdf_document();
        brevane::lay_out_section(document, section);
        // Reading the page count keeps the layout from being optimized away.
        benchmark::DoNotOptimize(document.pages.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
    // The actual body size, not the requested range, drives the linear fit.
    state.SetComplexityN(static_cast<std::int64_t>(body.size()));
}

void BM_LayOutLatin(benchmark::State& state) {
    lay_out_body(state, "The quarterly figures are attached; please check the totals before Friday's call. "
                        "Grüße, and thanks for the quick turnaround on the draft.\n");
}

void BM_LayOutMixedScripts(benchmark::State& state) {
    lay_out_body(
        state,
        "Meeting notes: \xD8\xA7\xD9\x84\xD8\xA7\xD8\xAC\xD8\xAA\xD9\x85\xD8\xA7\xD8\xB9 "
        "\xD8\xBA\xD8\xAF\xD8\xA7\xD9\x8B (10:30), \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D, "
        "\xE4\xBC\x9A\xE8\xAE\xAE\xE8\xAE\xB0\xE5\xBD\x95\xE5\xB7\xB2\xE7\xBB\x8F\xE5\x8F\x91\xE9\x80\x81\xE3\x80\x82"
        " \xCE\x95\xCF\x85\xCF\x87\xCE\xB1\xCF\x81\xCE\xB9\xCF\x83\xCF\x84\xCF\x8E.\n");
}

}  // namespace

// A multiplier of 8 gives body sizes of 64 KiB, 512 KiB and 4 MiB.
BENCHMARK(BM_LayOutLatin)->RangeMultiplier(8)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN);
BENCHMARK(BM_LayOutMixedScripts)->RangeMultiplier(8)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN);
