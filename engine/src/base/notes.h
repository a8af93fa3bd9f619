#pragma once
// Repeated notes of one record, said once.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ascii.h"

namespace brevane {

// Removes every note equal to the one directly before it: for a condition that each
// read of a file raises again, where how often says nothing.
inline void dedup_notes(std::vector<std::string>& notes) {
    const auto repeats = std::ranges::unique(notes);
    notes.erase(repeats.begin(), repeats.end());
}

// Keeps the first of equal notes, in the order of first appearance, and appends
// " (N times)" to one raised N > 1 times: a note raised once per part of a hostile
// message then costs a line its length once, not once per part.
inline void count_repeated_notes(std::vector<std::string>& notes) {
    std::unordered_map<std::string_view, std::size_t> first_of;  // views into `notes`, unchanged until the end
    std::vector<std::size_t> firsts;
    std::vector<std::uint64_t> counts;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto [found, is_new] = first_of.try_emplace(notes[i], counts.size());
        if (is_new) {
            firsts.push_back(i);
            counts.push_back(1);
        } else {
            ++counts[found->second];
        }
    }
    if (firsts.size() == notes.size()) return;
    std::vector<std::string> counted;
    counted.reserve(firsts.size());
    for (std::size_t k = 0; k < firsts.size(); ++k) {
        counted.push_back(std::move(notes[firsts[k]]));
        if (counts[k] > 1) counted.back() += " (" + to_decimal(counts[k]) + " times)";
    }
    notes = std::move(counted);
}

}  // namespace brevane
