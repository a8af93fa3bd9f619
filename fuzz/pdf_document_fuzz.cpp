// Random documents: text runs, pages, embedded files with hostile names and MIME types,
// wrapped text and titles. The finished file must hold together: every cross-reference
// offset points at its object, every stream /Length is exact, the name-tree keys ascend,
// and every wrapped line fits or holds one character.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "finish.h"
#include "measure.h"
#include "page.h"
#include "pdfout.h"
#include "utf8.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::size_t count_chars(std::string_view text) {
    std::size_t n = 0;
    // Counts code points, since next_code_point moves pos past each one.
    for (std::size_t pos = 0; pos < text.size(); ++n) brevane::next_code_point(text, pos);
    return n;
}

void check_wrapping(std::string_view text, double width) {
    const auto lines = brevane::wrap_text(text, width);
    check(!lines.empty());
    // A line may exceed the width only when it is a single character, which cannot be split
    // further.
    for (const std::string& line : lines) check(brevane::measure_text(3, line, 10) <= width || count_chars(line) <= 1);
}

// Keys "(position-name)" in ascending byte order, positions all of one width.
void check_name_tree(std::string_view tree) {
    std::string previous;
    // Walks from the first '[' to the closing ']'. Each entry is a "(key)" preceded by '[' or a
    // space.
    for (std::size_t pos = tree.find('['); tree[pos] != ']';) {
        check(tree[pos] == '[' || tree[pos] == ' ');
        check(tree[pos + 1] == '(');
        std::string key;
        for (pos += 2; tree.at(pos) != ')'; ++pos) {
            // A backslash and the byte it escapes both go into the key, so an escaped ')' does not
            // end it.
            if (tree[pos] == '\\') key += tree[pos++];
            key += tree.at(pos);
        }
        // Keys must strictly ascend, and the first '-' must sit at the same offset in each key,
        // which holds when all positions share one width.
        check(previous.empty() || (previous < key && previous.find('-') == key.find('-')));
        previous = key;
        // The next entry begins right after the " 0 R" of this key's reference.
        pos = tree.find(" 0 R", pos) + 4;
    }
}

void check_file(const std::string& file) {
    const std::size_t startxref = file.rfind("startxref\n");
    check(startxref != std::string::npos);
    // The number after the last "startxref\n" is the offset of the cross-reference table.
    const std::size_t xref = std::stoull(file.substr(startxref + 10));
    check(file.compare(xref, 7, "xref\n0 ") == 0);
    // The table must open with a subsection starting at object 0. Entry 0 is skipped, so count
    // objects are checked.
    const std::size_t count = std::stoull(file.substr(xref + 7)) - 1;
    const std::size_t entries = file.find('\n', xref + 7) + 1;
    for (std::size_t n = 1; n <= count; ++n) {
        // Entry n is the 20-byte line at entries + 20 * n, and its first 10 digits are the
        // object's offset.
        const std::size_t offset = std::stoull(file.substr(entries + 20 * n, 10));
        const std::string opening = std::to_string(n) + " 0 obj\n";
        check(file.compare(offset, opening.size(), opening) == 0);
        // An object ends where the next one starts, and the last one ends where the table starts,
        // so objects must appear in number order.
        const std::size_t end = n < count ? std::stoull(file.substr(entries + 20 * (n + 1), 10)) : xref;
        // The body excludes the opening line and the last 8 bytes before that end.
        const std::string_view body(file.data() + offset + opening.size(), end - 8 - offset - opening.size());
        const std::size_t stream = body.find(">>\nstream\n");
        if (stream != std::string_view::npos && body.starts_with("<< /")) {
            const std::size_t length_at = body.find("/Length ");
            const std::size_t length = std::stoull(std::string(body.substr(length_at + 8, 20)));
            // Data starts after the 10 bytes of ">>\nstream\n", and the last 10 bytes are left
            // out. So a 100-byte body with the marker at 30 needs /Length 50.
            check(body.size() - (stream + 10) - 10 == length);
        }
        // A body that starts with a /Names array is checked as a name tree.
        if (body.starts_with("<< /Names [")) check_name_tree(body);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    brevane::PdfDocument document = brevane::new_pdf_document();
    std::string content;
    std::vector<std::uint64_t> images;
    // Pieces separated by 0xFF; the first byte of each says what to do with the rest.
    std::size_t start = 0;
    std::string title;
    while (start < input.size()) {
        // When no 0xFF remains, find returns npos and min clips the piece to the input's end.
        const std::size_t end = std::min(input.find('\xFF', start), input.size());
        const std::string_view piece = input.substr(start, end - start);
        start = end + 1;
        // Consecutive 0xFF bytes give empty pieces, which do nothing.
        if (piece.empty()) continue;
        const std::string_view text = piece.substr(1);
        double x = 48;
        std::string run(text);
        // The first byte mod 6 picks the action: a text run in one of two styles, a page break, an
        // attachment, a wrapping check or the title.
        switch (static_cast<std::uint8_t>(piece[0]) % 6) {
        case 0:
            brevane::write_text_run(document, content, run, 3, 10, x, 700, false, 0);
            break;
        case 1:
            brevane::write_text_run(document, content, run, 4, 12.5, x, 10, true,
                                    static_cast<std::uint8_t>(text.size() % 2));
            break;
        case 2:
            brevane::finish_page(document, content, images);
            break;
        case 3: {
            // Text up to a 0x01 byte is the MIME type and text after it is the name. Without 0x01
            // the name is empty. In both cases the whole text, separator included, becomes the
            // attachment data.
            const std::size_t split = text.find('\x01');
            const std::string_view mime = split == std::string_view::npos ? text : text.substr(0, split);
            const std::string_view name = split == std::string_view::npos ? "" : text.substr(split + 1);
            const std::uint64_t filespec = brevane::embed_attachment(document, name, mime, std::string(text));
            document.embedded_files.push_back({std::string(name), filespec});
            break;
        }
        case 4:
            // The selector byte is 4 mod 6, so it runs from 4 to 250 and widths from -36 to 210.
            // Negative widths must yield single-character lines.
            check_wrapping(text, static_cast<double>(static_cast<std::uint8_t>(piece[0])) - 40);
            break;
        default:
            // A later title piece replaces an earlier one.
            title = text;
            break;
        }
    }
    // The last page is finished before the file is built, even when no piece asked for a page
    // break.
    brevane::finish_page(document, content, images);
    check_file(brevane::finish_pdf(std::move(document), title));
    return 0;
}
