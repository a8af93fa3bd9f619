// combine_emails: a list of email files, in the caller's order, into one PDF with one
// section per message.
#include "ascii.h"
#include "bytes.h"
#include "mime.h"
#include "outlook_run.h"
#include "platform.h"
#include "render_eml.h"
#include "unicode.h"

#include <chrono>

namespace brevane {
namespace {

namespace fs = std::filesystem;

// The state that the steps of one combine_emails call share.
struct CombineRun {
    ReportWriter& report;
    PdfDocument document;
    RunCounts counts;
    std::optional<std::string> title;  // the subject of the first message rendered
};

void write_line(CombineRun& run, const std::string& line) { (void)run.report.write_fmt(line); }

std::string section_destination(std::uint64_t section) { return "section " + to_decimal(section); }

// `number` is the message's number in a mailbox, 0 for a single message.
void combine_message(CombineRun& run, std::string_view name, std::uint64_t number, std::span<char> bytes) {
    // The document outlives this file's bytes: it keeps copies of the attachments.
    MessageSection section = render_eml_message(bytes, run.document, AttachmentData::Copied);
    lay_out_section(run.document, section);
    if (!run.title) run.title = section.subject;
    const std::uint64_t section_number = ++run.counts.summary.messages;
    write_line(run, message_line(name, number, section_destination(section_number), section));
    add_unsupported_chars(run.counts, section.unsupported_chars);
}

void combine_outlook_file(CombineRun& run, std::string_view name, std::span<const std::uint8_t> bytes) {
    auto file = render_outlook_file(bytes, run.document);
    if (!file) {
        write_line(run, refused_outlook_line(name, file.error()));
        ++run.counts.summary.files_failed;
        return;
    }
    if (!run.title) run.title = file->sections.front().subject;
    const std::uint64_t section_number = ++run.counts.summary.messages;
    write_line(run, outlook_line(name, *file, section_destination(section_number)));
    add_unsupported_chars(run.counts, unsupported_chars(*file));
    ++run.counts.summary.files_read;
}

void combine_file(CombineRun& run, const fs::path& path) {
    auto bytes = read_input_file(path);
    if (!bytes) {
        write_line(run, unreadable_line(path, bytes.error()));
        ++run.counts.summary.files_failed;
        return;
    }
    const std::string name = sanitize_report_value(input_name(path));
    const std::span<char> text = as_writable_text(*bytes);
    switch (classify_input(*bytes, name)) {
    case InputKind::Outlook:
        combine_outlook_file(run, name, *bytes);
        return;
    case InputKind::Mailbox: {
        const auto messages = split_mbox(as_text(*bytes));
        write_line(run, mailbox_line(name, messages.size()));
        for (std::size_t i = 0; i < messages.size(); ++i) {
            combine_message(run, name, i + 1, writable_part(text, messages[i]));
        }
        break;
    }
    case InputKind::Message:
        combine_message(run, name, 0, text);
        break;
    }
    ++run.counts.summary.files_read;
}

std::string combined_title(const CombineRun& run) {
    std::string title(trim_white_space(run.title.value_or("")));
    if (title.empty()) title = "(no subject)";
    const std::uint64_t messages = run.counts.summary.messages;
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
    return std::string(fit_bytes(file_name.substr(0, stem_end), room)) + suffix;
}

// Writes the combined file at the requested path or, when that is taken, beside it
// under the first free numbered name.
std::expected<fs::path, ConvertError> write_combined_pdf(const fs::path& requested,
                                                         std::span<const std::span<const std::uint8_t>> pdf) {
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

std::expected<ConvertSummary, ConvertError> run_combine(std::span<const std::string> inputs,
                                                        std::string_view out_file, ReportWriter& report) {
    if (inputs.empty()) return std::unexpected(failed("choose at least one email file to combine"));
    const fs::path out_path = path_from_utf8(out_file);
    std::error_code error;
    if (fs::is_directory(out_path, error)) {
        return std::unexpected(failed(std::string(out_file) +
                                      ": is a folder, not a file \u2014 choose a filename for the combined PDF"));
    }
    const auto start = std::chrono::steady_clock::now();
    CombineRun run{report, new_pdf_document(), {}, {}};
    run.counts.summary.input_files = inputs.size();
    for (const std::string& input : inputs) combine_file(run, path_from_utf8(input));

    ConvertSummary& summary = run.counts.summary;
    if (summary.messages == 0) {
        return std::unexpected(failed("none of the chosen files could be read as an email \u2014 nothing was written"));
    }
    const std::string title = combined_title(run);
    const PdfFile pdf = finish_pdf_file(std::move(run.document), title);
    const std::uint64_t pdf_size = pdf_file_size(pdf);
    const auto written = write_combined_pdf(out_path, pdf_file_pieces(pdf));
    if (!written) return std::unexpected(std::move(written.error()));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    summary.pdfs_written = 1;
    summary.pdf_bytes = pdf_size;
    summary.out_file = path_to_utf8(*written);
    write_line(run, "COMBINED: " + to_decimal(summary.messages) + " message(s) -> " +
                        sanitize_report_value(path_to_utf8(*written)) + " (" + to_decimal(pdf_size) + " bytes)\n");
    write_line(run, summary_line(run.counts, elapsed));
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
