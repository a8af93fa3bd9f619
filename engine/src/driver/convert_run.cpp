// convert_emails: the run over one file or a folder's email files, one PDF per message.
#include <brevane/convert.h>

#include <chrono>

#include "ascii.h"
#include "file_naming.h"
#include "input_walk.h"
#include "platform.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;

// Where each message's own PDF goes.
struct MessagePdfs {
    // Created by run_conversion before the walk starts; every message's PDF is written into it.
    fs::path out_dir;
    // A single instance lives for the whole run and is passed to each write_message_pdf call.
    StemNumbers numbers;
};

// Writes the message's document as a PDF of its own, its name from the first section.
[[nodiscard]] std::expected<std::string, ConvertError> write_own_pdf(MessagePdfs& pdfs, PdfDocument& document,
                                                                     const MessageSection& first,
                                                                     ConvertSummary& summary) {
    // The document is moved into the finished file, so the caller's document must not be used
    // after this call.
    const PdfFile pdf = finish_pdf_file(std::move(document), first.subject);
    const std::uint64_t pdf_size = pdf_file_size(pdf);
    // summary.pdfs_written goes to write_message_pdf. pdf_bytes is only added once the write
    // succeeds, so a failed write leaves the byte total unchanged.
    auto file_name = write_message_pdf(summary.pdfs_written, pdfs.numbers, pdfs.out_dir, first.from, first.subject,
                                       first.date, pdf_file_pieces(pdf));
    if (!file_name) return std::unexpected(std::move(file_name.error()));
    summary.pdf_bytes += pdf_size;
    return written_destination(*file_name, pdf_size);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Called only when no PDF was written, it picks one of three causes. With 5 inputs and 2 failures,
// for example, it reports that 3 files were read but held no message.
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

[[nodiscard]] std::expected<ConvertSummary, ConvertError> run_conversion(std::string_view input,
                                                                         std::string_view out_dir,
                                                                         ReportWriter& report) {
    const fs::path out_path = path_from_utf8(out_dir);
    std::error_code error;
    // A regular file here is rejected with its own message. A failed status query only sets the
    // error code and reads as not-a-file.
    if (fs::is_regular_file(out_path, error)) {
        return std::unexpected(
            ConvertError{ConvertErrorKind::Failed,
                         std::string(out_dir) + ": is a file, not a folder \u2014 choose a different output location"});
    }
    // An existing folder is not an error for create_directories; only a real failure sets the
    // code.
    fs::create_directories(out_path, error);
    if (error) {
        return std::unexpected(ConvertError{
            ConvertErrorKind::Failed, std::string(out_dir) + ": cannot create output folder: " + error.message()});
    }
    const auto start = std::chrono::steady_clock::now();

    const fs::path input_path = path_from_utf8(input);
    std::vector<fs::path> inputs;
    // A folder expands to its email files. Anything else, including a path that does not exist,
    // goes to walk_input as a single input.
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

    MessagePdfs pdfs{out_path, {}};
    const auto write_pdf = [&pdfs](PdfDocument& document, const MessageSection& first, ConvertSummary& summary) {
        return write_own_pdf(pdfs, document, first, summary);
    };
    InputWalk walk{report, Destination{nullptr, write_pdf}, {}};
    walk.counts.summary.input_files = inputs.size();
    for (const fs::path& path : inputs) {
        // An error from walk_input ends the run at once, before the summary line is written.
        auto done = walk_input(walk, path);
        if (!done) return std::unexpected(std::move(done.error()));
    }
    // The summary line is reported even when nothing was written, ahead of the NothingWritten
    // error.
    write_report_line(report, summary_line(walk.counts, seconds_since(start)));
    if (walk.counts.summary.pdfs_written > 0) return walk.counts.summary;
    return std::unexpected(
        ConvertError{ConvertErrorKind::NothingWritten, nothing_written_message(walk.counts.summary, input)});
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
