#pragma once
// Declarations of the generated Unicode property tables (tools/gen_unicode.py).
#include <cstddef>
#include <cstdint>

namespace brevane::unicode_tables {

struct CodePointRange {
    char32_t first;
    char32_t last;
};
struct CategoryRange {
    char32_t first;
    char32_t last;
    std::uint8_t category;  // index into GeneralCategory
};
struct UpperMapping {
    char32_t code_point;
    char32_t upper[3];  // unused places are 0
};

extern const CodePointRange kAlphabetic[];
extern const std::size_t kAlphabeticCount;
extern const CategoryRange kCategories[];  // sorted, disjoint; code points in no range are Cn
extern const std::size_t kCategoriesCount;
extern const UpperMapping kUpper[];  // sorted by code_point
extern const std::size_t kUpperCount;

}  // namespace brevane::unicode_tables
