// Attachment files embedded in the document, and the name tree that lists them.
#include "embedded_files.h"

#include <algorithm>

#include "ascii.h"
#include "document.h"
#include "numbers.h"
#include "utf8.h"
#include "winansi.h"

namespace brevane {
namespace {

// A PDF name: bytes outside 0x21-0x7E and the delimiters become #XX, so no MIME type
// (a blank, '>', '/') can end the name or the dictionary early. A NUL cannot be written.
std::string pdf_name(std::string_view text) {
    constexpr std::string_view kDelimiters = "()<>[]{}/%#";
    std::string name;
    for (const char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b == 0) continue;
        if (b < 0x21 || b > 0x7E || kDelimiters.find(c) != std::string_view::npos) {
            name += '#';
            append_hex(name, b, 2);
        } else {
            name += c;
        }
    }
    return name;
}

std::size_t decimal_digits(std::size_t value) {
    std::size_t digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

}  // namespace

std::uint64_t embed_attachment(PdfDocument& document, std::string_view name, std::string_view mime_type,
                               StreamData data) {
    std::string length;
    append_integer(length, static_cast<std::int64_t>(stream_bytes(data).size()));
    const std::uint64_t file = add_stream_object(document,
                                                 "<< /Type /EmbeddedFile /Subtype /" + pdf_name(mime_type) +
                                                     " /Length " + length + " /Params << /Size " + length + " >> >>",
                                                 std::move(data));

    const std::string ascii_name = ascii_file_name(name);
    const std::string file_name = "(" + escape_pdf_string(ascii_name) + ")";
    // Readers that know only /F see the ASCII name; /UF keeps every letter.
    const std::string unicode_name = ascii_name == name ? file_name : utf16be_text_string(name);
    std::string filespec = "<< /Type /Filespec /F " + file_name + " /UF " + unicode_name + " /EF << /F ";
    append_integer(filespec, static_cast<std::int64_t>(file));
    filespec += " 0 R >> >>";
    return add_object(document, std::move(filespec));
}

std::span<const std::uint8_t> embedded_file_data(const PdfDocument& document, std::uint64_t filespec) {
    return stream_bytes(document.stream_data.at(filespec - 1));  // the stream embed_attachment adds just before
}

std::string ascii_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const char32_t ch = next_code_point(name, pos);
        out += (ch >= 0x20 && ch <= 0x7E) ? static_cast<char>(ch) : '_';
    }
    return out;
}

std::string format_name_tree_entry(std::size_t position, std::size_t index_digits, const EmbeddedFileRef& file) {
    std::string index;
    append_integer(index, static_cast<std::int64_t>(position));
    if (index.size() < index_digits) index.insert(0, index_digits - index.size(), '0');
    std::string entry = "(" + escape_pdf_string(index + "-" + file.name) + ") ";
    append_integer(entry, static_cast<std::int64_t>(file.filespec_object));
    entry += " 0 R";
    return entry;
}

std::string build_name_tree(const std::vector<EmbeddedFileRef>& files) {
    std::vector<const EmbeddedFileRef*> sorted;
    sorted.reserve(files.size());
    for (const EmbeddedFileRef& file : files) sorted.push_back(&file);
    std::sort(sorted.begin(), sorted.end(), [](const EmbeddedFileRef* a, const EmbeddedFileRef* b) {
        if (a->name != b->name) return a->name < b->name;  // std::string compares bytes as unsigned
        return a->filespec_object < b->filespec_object;
    });
    // Every key has as many digits as the largest, so byte order stays position order
    // past 1,000 files.
    const std::size_t index_digits = std::max<std::size_t>(3, decimal_digits(files.empty() ? 0 : files.size() - 1));
    std::string tree = "<< /Names [";
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0) tree += ' ';
        tree += format_name_tree_entry(i, index_digits, *sorted[i]);
    }
    tree += "] >>";
    return tree;
}

}  // namespace brevane
