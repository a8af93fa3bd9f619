// convert_emails: the run over one file or a folder's email files, one PDF per message.
#include "convert_run.h"
#include "ascii.h"
#include "bytes.h"
#include "cfb.h"
#include "mime.h"
#include "outlook_run.h"
#include "platform.h"
#include "render_eml.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <new>

namespace brevane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMboxStart = "From ";

void report_unreadable(ConvertRun& run, const fs::path& path, std::string_view reason) {
    write_report_line(run, unreadable_line(path, reason));
    ++run.counts.summary.files_failed;
}

std::expected<void, ConvertError> convert_file(ConvertRun& run, const fs::path& path) {
    auto bytes = read_input_file(path);
    if (!bytes) {
        report_unreadable(run, path, bytes.error());
        return {};
    }
    const std::string name = sanitize_report_value(input_name(path));
    switch (classify_input(*bytes, name)) {
    case InputKind::Outlook:
        return convert_outlook_file(run, name, *bytes);
    case InputKind::Mailbox: {
        const std::span<char> text = as_writable_text(*bytes);
        const auto messages = split_mbox(as_text(*bytes));
        write_report_line(run, mailbox_line(name, messages.size()));
        for (std::size_t i = 0; i < messages.size(); ++i) {
            auto done = convert_message(run, name, i + 1, writable_part(text, messages[i]));
            if (!done) return done;
        }
        break;
    }
    case InputKind::Message: {
        auto done = convert_message(run, name, 0, as_writable_text(*bytes));
        if (!done) return done;
        break;
    }
    }
    ++run.counts.summary.files_read;
    return {};
}

// An input too large to hold, or to convert, in memory fails alone; the run goes on.
std::expected<void, ConvertError> convert_entry(ConvertRun& run, const fs::path& path) {
    try {
        return convert_file(run, path);
    } catch (const std::bad_alloc&) {
        report_unreadable(run, path, kTooLargeText);
        return {};
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string nothing_written_message(const ConvertSummary& summary, std::string_view input) {
    if (summary.input_files == 0) {
        return "Nothing was written: no email files found in " + std::string(input) +
               " \u2014 Brevane reads .eml, .msg and .mbox files.";
    }
    if (summary.files_failed == summary.input_files) {
        return "Nothing was written: " + to_decimal(summary.files_failed) + " of " + to_decimal(summary.input_files) +
               " file(s) could not be read as an email (the reason is given above). Your originals are untouched.";
    }
    return "Nothing was written: " + to_decimal(summary.input_files - summary.files_failed) +
           " file(s) were read but held no message to convert. Your originals are untouched.";
}

}  // namespace

std::expected<void, ConvertError> convert_message(ConvertRun& run, std::string_view name, std::uint64_t number,
                                                  std::span<char> bytes) {
    PdfDocument document = new_pdf_document();
    // The document is written before the run reads further, so it may borrow the bytes.
    MessageSection section = render_eml_message(bytes, document, AttachmentData::Borrowed);
    lay_out_section(document, section);
    const PdfFile pdf = finish_pdf_file(std::move(document), section.subject);
    const std::uint64_t pdf_size = pdf_file_size(pdf);
    RunCounts& counts = run.counts;
    auto file_name = write_message_pdf(counts.summary.pdfs_written, run.numbers, run.out_dir, section.from,
                                       section.subject, section.date, pdf_file_pieces(pdf));
    if (!file_name) return std::unexpected(std::move(file_name.error()));
    write_report_line(run, message_line(name, number, written_destination(*file_name, pdf_size), section));
    ++counts.summary.messages;
    counts.summary.pdf_bytes += pdf_size;
    add_unsupported_chars(counts, section.unsupported_chars);
    return {};
}

InputKind classify_input(std::span<const std::uint8_t> bytes, std::string_view name) {
    if (bytes.size() >= kCfbSignature.size() && std::ranges::equal(kCfbSignature, bytes.first(kCfbSignature.size()))) {
        return InputKind::Outlook;
    }
    if (as_text(bytes).starts_with(kMboxStart) && ascii_lower(name).ends_with(".mbox")) return InputKind::Mailbox;
    return InputKind::Message;
}

void write_report_line(ConvertRun& run, const std::string& line) { (void)run.report.write_fmt(line); }

bool is_email_file(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    const std::string name = path_to_utf8(path.filename());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string extension = ascii_lower(std::string_view(name).substr(dot + 1));
    return extension == "eml" || extension == "msg" || extension == "mbox";
}

std::expected<std::vector<fs::path>, std::string> list_email_files(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return std::unexpected(error.message());
    std::vector<fs::path> files;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;  // the listing ends where the system stops giving entries
        if (is_email_file(entries->path())) files.push_back(entries->path());
    }
    // The names as the system holds them: UTF-8 bytes on Linux, in code-point order; UTF-16
    // units on Windows, the same order unless a name holds characters beyond U+FFFF.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return files;
}

std::string input_name(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return path_to_utf8(path);
    return path_to_utf8(name);
}

namespace {

std::expected<ConvertSummary, ConvertError> run_conversion(std::string_view input, std::string_view out_dir,
                                                           ReportWriter& report) {
    const fs::path out_path = path_from_utf8(out_dir);
    std::error_code error;
    if (fs::is_regular_file(out_path, error)) {
        return std::unexpected(ConvertError{ConvertErrorKind::Failed,
            std::string(out_dir) + ": is a file, not a folder \u2014 choose a different output location"});
    }
    fs::create_directories(out_path, error);
    if (error) {
        return std::unexpected(ConvertError{ConvertErrorKind::Failed,
            std::string(out_dir) + ": cannot create output folder: " + error.message()});
    }
    const auto start = std::chrono::steady_clock::now();

    const fs::path input_path = path_from_utf8(input);
    std::vector<fs::path> inputs;
    if (fs::is_directory(input_path, error)) {
        auto listed = list_email_files(input_path);
        if (!listed) {
            return std::unexpected(ConvertError{ConvertErrorKind::Failed,
                std::string(input) + ": cannot list the folder: " + listed.error()});
        }
        inputs = std::move(*listed);
    } else {
        inputs.push_back(input_path);
    }

    ConvertRun run{report, out_path, {}, {}};
    run.counts.summary.input_files = inputs.size();
    for (const fs::path& path : inputs) {
        auto done = convert_entry(run, path);
        if (!done) return std::unexpected(std::move(done.error()));
    }
    write_report_line(run, summary_line(run.counts, seconds_since(start)));
    if (run.counts.summary.pdfs_written > 0) return run.counts.summary;
    return std::unexpected(ConvertError{ConvertErrorKind::NothingWritten,
                                        nothing_written_message(run.counts.summary, input)});
}

}  // namespace

std::expected<ConvertSummary, ConvertError> convert_emails(std::string_view input, std::string_view out_dir,
                                                           ReportWriter& report) {
    auto result = run_conversion(input, out_dir, report);
    // The text names paths from the caller: one line, whatever they hold.
    if (!result) result.error().message = sanitize_report_value(result.error().message);
    return result;
}

}  // namespace brevane
