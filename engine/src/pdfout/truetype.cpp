// Reading the TrueType tables the writer needs: 'cmap', 'head', 'hhea', 'hmtx', 'loca',
// 'glyf' and 'OS/2'. The data is read only through ByteReader, so a malformed font gives
// nothing, never a read past its end.
#include "truetype.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "byte_reader.h"

namespace brevane {
namespace {

// Finds tables through the sfnt directory and decodes what the PDF writer needs: glyphs for
// characters, advance widths, glyph tops and font-descriptor metrics. find_table gives a table's
// offset and length. read_cmap chooses the cmap subtables and decodes them into a Cmap. cmap_glyph
// then looks a character up in that Cmap, still reading the font bytes for format-4 glyph arrays.
// Each public function wraps the span in its own ByteReader and reads the directory again, so they
// share no state and can be called in any order. Results in thousandths of an em are scaled
// through unitsPerEm.
constexpr std::uint64_t kTableCount = 4;
constexpr std::uint64_t kTableRecordSize = 16;
constexpr std::uint64_t kFirstTableRecord = 12;

struct TableRecord {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The first directory record with `tag` among the first min(count, size / 16).
std::optional<TableRecord> find_table(const ByteReader& font, std::string_view tag) {
    const auto table_count = font.u16be_at(kTableCount);
    if (!table_count) return std::nullopt;
    // Caps the loop by the font's size, so a huge record count in a small file ends early: a
    // 100-byte font is searched through at most 6 records.
    const std::uint64_t count = std::min<std::uint64_t>(*table_count, font.bytes.size() / kTableRecordSize);
    for (std::uint64_t i = 0; i < count; ++i) {
        ByteReader r = font.sub(kFirstTableRecord + i * kTableRecordSize, kTableRecordSize);
        const auto record_tag = r.take(4);
        // An unreadable tag ends the search instead of skipping the record.
        if (r.failed) return std::nullopt;
        if (!std::equal(record_tag.begin(), record_tag.end(), tag.begin(), tag.end())) continue;
        r.skip(4);  // checksum, never tested
        // A braced list is evaluated left to right, so offset is read before length, as they lie
        // in the record.
        return TableRecord{r.u32be(), r.u32be()};
    }
    return std::nullopt;
}

// The subtables a lookup uses, decoded once: the last (0,*) or (3,10) format-12 subtable
// and the last (0,*) or (3,1) format-4 one.
struct CmapGroup {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t start_glyph = 0;
};
struct CmapSegment {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    std::uint16_t delta = 0;
    std::uint16_t range_offset = 0;
    // idRangeOffset counts from its own position: the glyph array entry for c lies at
    // range_offset_at + range_offset + 2 * (c - start).
    std::uint64_t range_offset_at = 0;  // where range_offset was read; glyph array reads count from here
};
struct Cmap {
    bool has_format12 = false;
    std::vector<CmapGroup> groups;  // in table order, up to the first that could not be read
    // When set, cmap_glyph gives nothing for a character that no read group holds, rather than
    // trying format 4.
    bool groups_truncated = false;
    bool has_format4 = false;
    std::vector<CmapSegment> segments;
};

std::vector<CmapGroup> read_format12(const ByteReader& font, std::uint64_t subtable, bool& truncated) {
    std::vector<CmapGroup> groups;
    ByteReader r = font;
    // The group count is at offset 12, and 12-byte groups follow it; the loop ends at the first
    // failed read, whatever count claims.
    r.seek(subtable + 12);
    const std::uint32_t count = r.u32be();
    for (std::uint32_t i = 0; i < count && !r.failed; ++i) {
        const CmapGroup group{r.u32be(), r.u32be(), r.u32be()};
        if (!r.failed) groups.push_back(group);
    }
    truncated = r.failed;
    return groups;
}

// A segment that cannot be read ends the list: a character beyond it maps to nothing,
// as it would had no segment held it.
std::vector<CmapSegment> read_format4(const ByteReader& font, std::uint64_t subtable) {
    std::vector<CmapSegment> segments;
    const auto doubled_count = font.u16be_at(subtable + 6);
    if (!doubled_count) return segments;
    // Clearing the low bit makes s the byte length of each of the four arrays: endCode at 14,
    // startCode at 16 + s after the 2-byte pad, then idDelta and idRangeOffset. With s = 8,
    // segment 1's start is at subtable + 26.
    const std::uint64_t s = *doubled_count & ~1u;
    for (std::uint64_t i = 0; i < s / 2; ++i) {
        const auto end = font.u16be_at(subtable + 14 + 2 * i);
        const auto start = font.u16be_at(subtable + 16 + s + 2 * i);
        const auto delta = font.u16be_at(subtable + 16 + 2 * s + 2 * i);
        const std::uint64_t range_offset_at = subtable + 16 + 3 * s + 2 * i;
        const auto range_offset = font.u16be_at(range_offset_at);
        if (!end || !start || !delta || !range_offset) break;
        segments.push_back({*start, *end, *delta, *range_offset, range_offset_at});
    }
    return segments;
}

std::optional<Cmap> read_cmap(const ByteReader& font) {
    const auto table = find_table(font, "cmap");
    if (!table) return std::nullopt;
    const auto count = font.u16be_at(table->offset + 2);
    // A cmap with no subtables gives nothing at all.
    if (!count || *count == 0) return std::nullopt;
    std::optional<std::uint64_t> format12;
    std::optional<std::uint64_t> format4;
    ByteReader r = font;
    r.seek(table->offset + 4);
    // A later matching record overwrites an earlier one, so the last one wins; any unreadable
    // record or format discards the whole cmap.
    for (std::uint16_t i = 0; i < *count; ++i) {
        const std::uint16_t platform = r.u16be();
        const std::uint16_t encoding = r.u16be();
        const std::uint64_t subtable = table->offset + r.u32be();
        const auto format = font.u16be_at(subtable);
        if (r.failed || !format) return std::nullopt;
        if (*format == 12 && (platform == 0 || (platform == 3 && encoding == 10))) format12 = subtable;
        if (*format == 4 && (platform == 0 || (platform == 3 && encoding == 1))) format4 = subtable;
    }
    Cmap cmap;
    if (format12) {
        cmap.has_format12 = true;
        cmap.groups = read_format12(font, *format12, cmap.groups_truncated);
    }
    if (format4) {
        cmap.has_format4 = true;
        cmap.segments = read_format4(font, *format4);
    }
    return cmap;
}

// Format 12 first: the first group holding `c` decides; format 4 only when no group does.
std::optional<std::uint16_t> cmap_glyph(const Cmap& cmap, const ByteReader& font, std::uint32_t c) {
    for (const CmapGroup& group : cmap.groups) {
        if (c < group.start || c > group.end) continue;
        // Computed in 64 bits so a start_glyph near 2^32 cannot wrap: a group starting at 0x41
        // with start_glyph 36 maps 0x43 to 38.
        const std::uint64_t g = std::uint64_t{group.start_glyph} + (c - group.start);
        if (g >= 65536) return std::nullopt;
        return static_cast<std::uint16_t>(g);
    }
    // Format 4 holds only 16-bit codes, and a truncated group list is not trusted to have lacked
    // `c`.
    if (cmap.groups_truncated || !cmap.has_format4 || c >= 65536) return std::nullopt;
    for (const CmapSegment& segment : cmap.segments) {
        if (c < segment.start || c > segment.end) continue;
        // The cast adds delta modulo 65536: c = 0x41 with delta 0xFFE0 gives 0x21.
        if (segment.range_offset == 0) return static_cast<std::uint16_t>(c + segment.delta);
        const auto value = font.u16be_at(segment.range_offset_at + segment.range_offset + 2 * (c - segment.start));
        if (!value) return std::nullopt;
        // A 0 in the glyph array stays glyph 0; only other values get delta added.
        return *value == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(*value + segment.delta);
    }
    return std::nullopt;
}

std::int32_t scale_to_thousandths(std::int32_t value, std::uint16_t units_per_em) {
    // lround rounds halves away from zero: 1638 units at 2048 per em is 799.8, giving 800. Callers
    // reject a zero unitsPerEm before calling.
    return static_cast<std::int32_t>(std::lround(value * 1000.0 / units_per_em));
}

}  // namespace

std::optional<std::uint16_t> font_glyph_for_char(std::span<const std::uint8_t> bytes, std::uint32_t code_point) {
    const ByteReader font{bytes};
    const auto cmap = read_cmap(font);
    if (!cmap) return std::nullopt;
    return cmap_glyph(*cmap, font, code_point);
}

std::vector<std::optional<std::uint16_t>> font_glyphs_for_range(std::span<const std::uint8_t> bytes,
                                                                std::uint32_t first, std::uint32_t last) {
    const ByteReader font{bytes};
    std::vector<std::optional<std::uint16_t>> glyphs;
    const auto cmap = read_cmap(font);
    for (std::uint64_t c = first; c <= last; ++c)
        glyphs.push_back(cmap ? cmap_glyph(*cmap, font, static_cast<std::uint32_t>(c)) : std::nullopt);
    return glyphs;
}

std::optional<std::uint16_t> glyph_advance(std::span<const std::uint8_t> bytes, std::uint16_t glyph_id) {
    const ByteReader font{bytes};
    const auto head = find_table(font, "head");
    const auto hhea = find_table(font, "hhea");
    const auto hmtx = find_table(font, "hmtx");
    if (!head || !hhea || !hmtx) return std::nullopt;
    // unitsPerEm is at offset 18 of 'head', and numberOfHMetrics at offset 34 of 'hhea'.
    const auto units_per_em = font.u16be_at(head->offset + 18);
    const auto metric_count = font.u16be_at(hhea->offset + 34);
    if (!units_per_em || !metric_count || *units_per_em == 0 || *metric_count == 0) return std::nullopt;
    // Glyphs beyond the last long metric share its advance: with 3 metrics, glyph 10 reads entry
    // 2, at hmtx + 8.
    const std::uint64_t k = std::min<std::uint64_t>(glyph_id, *metric_count - 1u);
    const std::uint64_t at = hmtx->offset + 4 * k;
    // Checked against the table's own length, not just the file, so a read cannot land in the next
    // table.
    if (at + 2 > hmtx->offset + hmtx->length) return std::nullopt;
    const auto advance = font.u16be_at(at);
    if (!advance) return std::nullopt;
    // Adding half of unitsPerEm rounds halves upwards: advance 1233 at 2048 per em gives 602.
    const std::uint64_t width = (std::uint64_t{*advance} * 1000 + *units_per_em / 2) / *units_per_em;
    // A width that does not fit 16 bits gives nothing rather than a wrapped value.
    if (width >= 65536) return std::nullopt;
    return static_cast<std::uint16_t>(width);
}

std::optional<std::int16_t> glyph_top(std::span<const std::uint8_t> bytes, std::uint16_t glyph_id) {
    const ByteReader font{bytes};
    constexpr std::uint64_t kGlyphHeaderSize = 10;  // contours, xMin, yMin, xMax, yMax
    const auto head = find_table(font, "head");
    const auto loca = find_table(font, "loca");
    const auto glyf = find_table(font, "glyf");
    if (!head || !loca || !glyf) return std::nullopt;
    // indexToLocFormat is at offset 50 of 'head'; 0 means 16-bit offsets stored halved, and
    // anything else means 32-bit offsets.
    const auto long_format = font.u16be_at(head->offset + 50);
    if (!long_format) return std::nullopt;
    std::optional<std::uint64_t> start;
    std::optional<std::uint64_t> end;
    if (*long_format == 0) {
        // Both entry glyph_id and the next entry must lie inside 'loca', since the next entry is
        // where this glyph ends.
        if (loca->length < 2 * std::uint64_t{glyph_id} + 4) return std::nullopt;
        const auto first = font.u16be_at(loca->offset + 2 * std::uint64_t{glyph_id});
        const auto next = font.u16be_at(loca->offset + 2 * std::uint64_t{glyph_id} + 2);
        if (first) start = 2 * std::uint64_t{*first};
        if (next) end = 2 * std::uint64_t{*next};
    } else {
        if (loca->length < 4 * std::uint64_t{glyph_id} + 8) return std::nullopt;
        start = font.u32be_at(loca->offset + 4 * std::uint64_t{glyph_id});
        end = font.u32be_at(loca->offset + 4 * std::uint64_t{glyph_id} + 4);
    }
    // An empty glyph (start equal to end) has no outline and gives nothing; the glyph must end
    // inside 'glyf'.
    if (!start || !end || *start >= *end || *end > glyf->length) return std::nullopt;
    if (*end - *start < kGlyphHeaderSize) return std::nullopt;
    // yMax is the fifth 16-bit field of the glyph header, at byte 8.
    return font.i16be_at(glyf->offset + *start + 8);
}

FontDescriptorMetrics read_descriptor_metrics(std::span<const std::uint8_t> bytes) {
    const ByteReader font{bytes};
    const FontDescriptorMetrics defaults;
    const auto head = find_table(font, "head");
    const auto hhea = find_table(font, "hhea");
    if (!head || !hhea) return defaults;
    const auto units_per_em = font.u16be_at(head->offset + 18);
    if (!units_per_em || *units_per_em == 0) return defaults;
    // xMin, yMin, xMax and yMax are at offset 36 of 'head'; a short read sets r.failed, which is
    // tested below.
    ByteReader r = font.sub(head->offset + 36, 8);
    const std::int16_t bbox[4] = {r.i16be(), r.i16be(), r.i16be(), r.i16be()};
    // Ascender is at offset 4 of 'hhea' and descender at offset 6, both in font units.
    const auto ascent = font.i16be_at(hhea->offset + 4);
    const auto descent = font.i16be_at(hhea->offset + 6);
    if (r.failed || !ascent || !descent) return defaults;

    std::optional<std::int32_t> cap_height;
    if (const auto os2 = find_table(font, "OS/2")) {
        const auto version = font.u16be_at(os2->offset);
        // An 'OS/2' table that is present but unreadable yields all the defaults, not the fallback
        // through "H".
        if (!version) return defaults;
        // sCapHeight exists only from version 2 on and sits at offset 88, so the table needs at
        // least 90 bytes.
        if (*version >= 2 && os2->length >= 90) {
            const auto value = font.i16be_at(os2->offset + 88);
            if (!value) return defaults;
            cap_height = scale_to_thousandths(*value, *units_per_em);
        }
    }
    if (!cap_height) {
        // Without a cap height from 'OS/2', the top of the "H" glyph is used, else the ascent.
        // This reads the cmap again from the bytes.
        const auto glyph = font_glyph_for_char(bytes, 'H');
        const auto top = glyph ? glyph_top(bytes, *glyph) : std::nullopt;
        cap_height = scale_to_thousandths(top ? *top : *ascent, *units_per_em);
    }
    FontDescriptorMetrics metrics;
    for (std::size_t i = 0; i < 4; ++i) metrics.bbox[i] = scale_to_thousandths(bbox[i], *units_per_em);
    metrics.ascent = scale_to_thousandths(*ascent, *units_per_em);
    metrics.descent = scale_to_thousandths(*descent, *units_per_em);
    metrics.cap_height = *cap_height;
    return metrics;
}

}  // namespace brevane
