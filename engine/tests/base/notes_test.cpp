/*
 * Tests two ways of thinning a list of notes: dedup_notes drops only repeats that sit next to each
 * other, while count_repeated_notes merges every repeat into its first appearance with a count and
 * keeps first-appearance order.
 */
#include "notes.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using Notes = std::vector<std::string>;

TEST(DedupNotes, RemovesConsecutiveRepeatsOnly) {
    Notes notes = {"a", "a", "b", "a", "a", "a", "c"};
    dedup_notes(notes);
    // The later run of three a's collapses to one a, kept apart from the first run.
    EXPECT_EQ(notes, (Notes{"a", "b", "a", "c"}));
}

TEST(CountRepeatedNotes, Cases) {
    const struct {
        Notes in, out;
        std::string_view why;
    } cases[] = {
        {{}, {}, "no notes"},
        {{"a", "b"}, {"a", "b"}, "distinct notes unchanged"},
        {{"a", "a", "b", "a", "a", "a", "c"}, {"a (5 times)", "b", "c"}, "repeats anywhere counted at the first"},
        {{"b", "a", "b"}, {"b (2 times)", "a"}, "order of first appearance kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Notes notes = c.in;
        count_repeated_notes(notes);
        EXPECT_EQ(notes, c.out);
    }
}

}  // namespace
}  // namespace brevane
