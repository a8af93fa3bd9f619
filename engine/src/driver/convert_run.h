#pragma once
// The run over input files: listing, classifying, one PDF per message.
#include "file_naming.h"
#include "report_text.h"

#include <brevane/convert.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

// The reason given for an input that cannot be held in memory.
inline constexpr std::string_view kTooLargeText = "file too large to hold in memory";

// True when `path` names a file (links followed) whose extension, ASCII-lower-cased, is
// eml, msg or mbox; a name whose only "." is its first character has no extension.
bool is_email_file(const std::filesystem::path& path);

// The email files directly inside `folder`, sorted by code points; entries the system
// reports with an error are skipped. Error: the system's description.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, std::string> list_email_files(
    const std::filesystem::path& folder);

// The name of an input in the report: its last path component, or the whole path when
// it has none.
std::string input_name(const std::filesystem::path& path);

// The state that the steps of one convert_emails call share.
struct ConvertRun {
    ReportWriter& report;
    std::filesystem::path out_dir;
    StemNumbers numbers;
    RunCounts counts;
};

// Writes one report line; a failed write changes nothing and the run goes on.
void write_report_line(ConvertRun& run, const std::string& line);

// Renders one RFC 5322 message into a PDF of its own, writes it and its report line and
// advances the counts. `number` is the message's number in a mailbox, 0 for a single
// message. `bytes` is decoded in place. Error: `Failed` when the PDF cannot be written,
// which ends the run.
[[nodiscard]] std::expected<void, ConvertError> convert_message(
    ConvertRun& run, std::string_view name, std::uint64_t number, std::span<char> bytes);

enum class InputKind { Outlook, Mailbox, Message };

// What a file holds, by its content: a Compound File (more than 7 bytes and its
// signature), a mailbox ("From " at the start and a name ending in ".mbox", ASCII case
// ignored), else one message.
InputKind classify_input(std::span<const std::uint8_t> bytes, std::string_view name);

}  // namespace brevane
