#pragma once
// The engine's entry operations and the records they exchange with their callers.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace brevane {

// The caller's sink for report lines, lent for one call. The engine calls write_fmt once
// per line with the whole line, its final "\n" included, and ignores the result; it
// never flushes or closes the sink.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    // Returns false when the line could not be written.
    virtual bool write_fmt(std::string_view line) = 0;
};

struct ConvertSummary {
    std::uint64_t input_files = 0;
    std::uint64_t files_read = 0;
    std::uint64_t files_failed = 0;
    std::uint64_t messages = 0;
    std::uint64_t pdfs_written = 0;
    std::uint64_t pdf_bytes = 0;
    std::string out_file;  // combine_emails: the path it wrote, which a taken name numbers
};

enum class ConvertErrorKind {
    Failed,          // one problem stopped the whole call; what was written stays
    NothingWritten,  // the run ended without writing a PDF; comes after the SUMMARY line
};

struct ConvertError {
    ConvertErrorKind kind = ConvertErrorKind::Failed;
    // A complete text for the user on one line, without a final line break: control
    // characters from paths are replaced, as in report lines.
    std::string message;
};

// Converts one email file, or every .eml, .msg and .mbox file directly inside a folder,
// into one PDF per message in `out_dir` (created when missing). Paths are UTF-8 text.
// Writes one report line per message and per failed file, then a SUMMARY line. Inputs
// are only read; an existing file is never replaced. Runs wholly on the calling thread
// (the engine starts no threads: callers choose them) and keeps no state between calls,
// so calls may run at once on different threads.
[[nodiscard]] std::expected<ConvertSummary, ConvertError> convert_emails(std::string_view input,
                                                                         std::string_view out_dir,
                                                                         ReportWriter& report);

// Converts the files of `inputs`, in that order, into one PDF with one section per
// message, written at `out_file` or, when something exists there, beside it as
// "{stem} (2){extension}", "(3)" and so on. Inputs are taken as files whatever their
// extension; the output's folder must exist. Writes one report line per message and per
// failed file, a COMBINED line and a SUMMARY line. Errors are always `Failed`: an empty
// list, an output path naming a folder, no readable message, or a failed write.
[[nodiscard]] std::expected<ConvertSummary, ConvertError> combine_emails(std::span<const std::string> inputs,
                                                                         std::string_view out_file,
                                                                         ReportWriter& report);

}  // namespace brevane
