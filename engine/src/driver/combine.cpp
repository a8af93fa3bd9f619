// combine_emails: a list of email files, in the caller's order, into one PDF with one
// section per message.
#include <brevane/convert.h>

#include <chrono>
#include <string>

#include "ascii.h"
#include "file_naming.h"
#include "input_walk.h"
#include "platform.h"
#include "utf8.h"
#include "white_space.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;

// The one document every message joins, and its title: the subject of the first
// message in it.
struct SharedDocument {
    PdfDocument document;
    std::string title;
};

std::string combined_title(const SharedDocument& shared, std::uint64_t messages) {
    std::string title(trim_white_space(shared.title));
    if (title.empty()) title = "(no subject)";
    if (messages > 1) title += " (+" + to_decimal(messages - 1) + ")";
    return title;
}

ConvertError failed(std::string message) { return ConvertError{ConvertErrorKind::Failed, std::move(message)}; }

// "{stem} ({n}){extension}", the stem cut at a character boundary so the name fits;
// a leading "." starts the stem, not an extension.
std::string numbered_file_name(std::string_view file_name, std::uint64_t number) {
    const std::size_t dot = file_name.rfind('.');
    const std::size_t stem_end = dot == std::string_view::npos || dot == 0 ? file_name.size() : dot;
    const std::string suffix = " (" + to_decimal(number) + ")" + std::string(file_name.substr(stem_end));
    const std::size_t room = suffix.size() < kMaxFileNameBytes ? kMaxFileNameBytes - suffix.size() : 0;
    return std::string(utf8_prefix_within(file_name.substr(0, stem_end), room)) + suffix;
}

// Writes the combined file at the requested path or, when that is taken, beside it
// under the first free numbered name.
[[nodiscard]] std::expected<fs::path, ConvertError> write_combined_pdf(
    const fs::path& requested, std::span<const std::span<const std::uint8_t>> pdf) {
    const fs::path folder = requested.parent_path();
    std::string file_name = path_to_utf8(requested.filename());
    fs::path first = requested;
    if (is_windows_device_name(file_name)) {
        file_name.insert(0, "_");
        first = folder / path_from_utf8(file_name);
    }
    std::uint64_t number = 0;
    return write_pdf_under_free_name(folder, pdf, "combined PDF", [&] {
        return ++number == 1 ? first : folder / path_from_utf8(numbered_file_name(file_name, number));
    });
}

[[nodiscard]] std::expected<ConvertSummary, ConvertError> run_combine(std::span<const std::string> inputs,
                                                                      std::string_view out_file, ReportWriter& report) {
    if (inputs.empty()) return std::unexpected(failed("choose at least one email file to combine"));
    const fs::path out_path = path_from_utf8(out_file);
    std::error_code error;
    if (fs::is_directory(out_path, error)) {
        return std::unexpected(
            failed(std::string(out_file) + ": is a folder, not a file \u2014 choose a filename for the combined PDF"));
    }
    const auto start = std::chrono::steady_clock::now();
    SharedDocument shared{new_pdf_document(), {}};
    // The document is written once the walk is over: adding a section never fails. The
    // count leaves out the messages of a file that did not join whole.
    const auto add_section = [&shared](PdfDocument&, const MessageSection& first,
                                       const ConvertSummary& summary) -> std::expected<std::string, ConvertError> {
        if (summary.messages == 1) shared.title = first.subject;
        return "section " + to_decimal(summary.messages);
    };
    InputWalk walk{report, Destination{&shared.document, add_section}, {}};
    walk.counts.summary.input_files = inputs.size();
    for (const std::string& input : inputs) {
        auto done = walk_input(walk, path_from_utf8(input));
        if (!done) return std::unexpected(std::move(done.error()));
    }

    ConvertSummary& summary = walk.counts.summary;
    if (summary.messages == 0) {
        return std::unexpected(failed("none of the chosen files could be read as an email \u2014 nothing was written"));
    }
    const std::string title = combined_title(shared, summary.messages);
    const PdfFile pdf = finish_pdf_file(std::move(shared.document), title);
    const std::uint64_t pdf_size = pdf_file_size(pdf);
    const auto written = write_combined_pdf(out_path, pdf_file_pieces(pdf));
    if (!written) return std::unexpected(std::move(written.error()));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    summary.pdfs_written = 1;
    summary.pdf_bytes = pdf_size;
    summary.out_file = path_to_utf8(*written);
    write_report_line(report, "COMBINED: " + to_decimal(summary.messages) + " message(s) -> " +
                                  bounded_report_value(path_to_utf8(*written), kMaxReportPathBytes) + " (" +
                                  to_decimal(pdf_size) + " bytes)\n");
    write_report_line(report, summary_line(walk.counts, elapsed));
    return summary;
}

}  // namespace

std::expected<ConvertSummary, ConvertError> combine_emails(std::span<const std::string> inputs,
                                                           std::string_view out_file, ReportWriter& report) {
    auto result = run_combine(inputs, out_file, report);
    // The text names paths from the caller: one line, whatever they hold.
    if (!result) result.error().message = sanitize_report_value(result.error().message);
    return result;
}

}  // namespace brevane
