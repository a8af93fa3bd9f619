#pragma once
// The names of embedded files: the ASCII file name and the document's name tree; the
// embedding itself is public (pdfout.h).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pdfout.h"

namespace brevane {

// `name` with every character outside U+0020-U+007E replaced by one '_'.
std::string ascii_file_name(std::string_view name);

// The name-tree entry of the file at sorted `position`: "(key) n 0 R", the key being the
// position zero-padded to `index_digits` then '-' and the name, escaped.
std::string format_name_tree_entry(std::size_t position, std::size_t index_digits, const EmbeddedFileRef& file);

// The body of the embedded-files name tree: one leaf listing `files` sorted by the bytes
// of their names (then by object number), keyed by position.
std::string build_name_tree(const std::vector<EmbeddedFileRef>& files);

}  // namespace brevane
