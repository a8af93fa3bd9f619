// The Outlook step of a run: one .msg file, its attached messages as further sections,
// into one document and one report line.
#include "outlook_run.h"
#include "ascii.h"
#include "msg.h"
#include "render_msg.h"

namespace brevane {

// Opens the bytes as a message and renders the top message with its attached messages after it;
// the lay-out comes last. When open_msg refuses the bytes, the error returns before anything is
// rendered into `document`.
std::expected<OutlookFile, std::string> render_outlook_file(std::span<const std::uint8_t> bytes,
                                                           PdfDocument& document) {
    auto message = open_msg(bytes);
    if (!message) return std::unexpected(std::move(message.error()));
    OutlookFile file;
    file.message_class = message->message_class;
    file.recipients = message->recipients.size();
    // Level 0 gives the top section no "Attached message" header line. Every nested message
    // follows it depth-first, one level deeper.
    render_msg_message(*message, document, file.sections, 0);
    // What the document did not take over (attached messages parsed for their sections)
    // goes before the layout.
    *message = MsgDocument{};
    for (MessageSection& section : file.sections) lay_out_section(document, section);
    return file;
}

std::uint64_t unsupported_chars(const OutlookFile& file) {
    std::uint64_t total = 0;
    for (const MessageSection& section : file.sections) total += section.unsupported_chars;
    return total;
}

std::string refused_outlook_line(std::string_view name, std::string_view reason) {
    return std::string(name) + ": CFB container but not readable as .msg: " + sanitize_report_value(reason) + "\n";
}

std::string outlook_line(std::string_view name, const OutlookFile& file, std::string_view destination) {
    std::uint64_t attachments = 0;
    std::uint64_t images = 0;
    std::vector<std::string> notes;
    // Notes are gathered in section order, so the notes of a nested message follow those of the
    // message that holds it.
    for (const MessageSection& section : file.sections) {
        attachments += section.attachments.size();
        images += section.images.size();
        notes.insert(notes.end(), section.notes.begin(), section.notes.end());
    }
    // render_msg_message pushes the top message's section before any other, so `sections` is never
    // empty for a file that render_outlook_file returned.
    const MessageSection& first = file.sections.front();
    // Nested messages are the sections after the first. For example, a message with two attached
    // messages, one of which holds another, has 4 sections and reports 3.
    return std::string(name) + ": .msg [" + sanitize_report_value(file.message_class) + "] -> " +
           std::string(destination) + " | body from " + first.body_source + " (" + to_decimal(count_chars(first.body)) +
           " chars) | recipients " + to_decimal(file.recipients) + " | attachments embedded " +
           to_decimal(attachments) + " | images inline " + to_decimal(images) + " | nested messages " +
           to_decimal(file.sections.size() - 1) + " | unsupported chars " + to_decimal(unsupported_chars(file)) +
           notes_suffix(notes) + "\n";
}

std::expected<void, ConvertError> convert_outlook_file(ConvertRun& run, std::string_view name,
                                                       std::span<const std::uint8_t> bytes) {
    RunCounts& counts = run.counts;
    // Each Outlook file gets a document of its own, which finish_pdf_file consumes below.
    PdfDocument document = new_pdf_document();
    auto file = render_outlook_file(bytes, document);
    // A refused file counts as failed, but the run goes on: its line is written and success is
    // returned.
    if (!file) {
        write_report_line(run, refused_outlook_line(name, file.error()));
        ++counts.summary.files_failed;
        return {};
    }
    const MessageSection& first = file->sections.front();
    // The PDF's title is the subject of the top-level message.
    const PdfFile pdf = finish_pdf_file(std::move(document), first.subject);
    const std::uint64_t pdf_size = pdf_file_size(pdf);
    auto file_name = write_message_pdf(counts.summary.pdfs_written, run.numbers, run.out_dir, first.from,
                                       first.subject, first.date, pdf_file_pieces(pdf));
    // A write failure ends the run before the report line or any count for this file.
    if (!file_name) return std::unexpected(std::move(file_name.error()));
    write_report_line(run, outlook_line(name, *file, written_destination(*file_name, pdf_size)));
    // Counts advance only after the line is written. One file adds one message, however many
    // nested sections it rendered.
    ++counts.summary.files_read;
    ++counts.summary.messages;
    counts.summary.pdf_bytes += pdf_size;
    add_unsupported_chars(counts, unsupported_chars(*file));
    return {};
}

}  // namespace brevane
