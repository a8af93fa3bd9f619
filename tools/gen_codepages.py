#!/usr/bin/env python3
"""Writes codepage_tables.cpp (into engine/src/codepage/, or the folder given).

Double-byte pages 932, 936, 949, 950: read from Tcl 8.6's encoding files (Debian
libtcl8.6) and again from Python's codecs; the two must agree, else nothing is written.
Python's codecs differ from the Windows mappings in three places, corrected here:
932 has a user-defined area F040-F9FC and extra single bytes 0x80, 0xA0, 0xFD-0xFF;
936 lacks 0x80 = U+20AC; 950 has extra pairs C6A1-C6FE and C740-C7FC. Tcl marks a
byte it leaves undefined with the C1 control of the same number; such bytes are dropped.

Single-byte pages 1250, 1251, 1253-1258: Python's cp125x codecs (1252 is decoded
elsewhere, with its undefined bytes kept as C1 controls).

Double-byte tables are packed as triples of base64 digits, each an 18-bit value:
below 0x10000 a code point; 0x10000 + n, n undefined entries; 0x20000 + n, n entries
counting up from the previous code point.
"""
import codecs
import pathlib
import sys

TCL = pathlib.Path("/usr/share/tcltk/tcl8.6/encoding")
OUT_DIR = pathlib.Path(__file__).resolve().parent.parent / "engine/src/codepage"
DBCS_PAGES = [932, 936, 949, 950]
SINGLE_BYTE_PAGES = [1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258]
DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
LEADS = range(0x81, 0xFF)


def tcl_table(page):
    """(single bytes 0x80-0xFF, pairs) of Tcl's cpNNN.enc, as {byte or pair: code point}."""
    lines = (TCL / f"cp{page}.enc").read_text(encoding="ascii").splitlines()
    lines = [line for line in lines if not line.startswith("#")]
    if lines[0] != "M":
        sys.exit(f"cp{page}.enc: expected a multi-byte encoding file")
    page_count = int(lines[1].split()[2])
    rows = {}
    pos = 2
    for _ in range(page_count):
        lead = int(lines[pos], 16)
        text = "".join(lines[pos + 1:pos + 17])
        rows[lead] = [int(text[i:i + 4], 16) for i in range(0, 256 * 4, 4)]
        pos += 17
    singles = {b: cp for b, cp in enumerate(rows[0]) if b >= 0x80 and cp and not (b < 0xA0 and cp == b)}
    pairs = {lead << 8 | trail: cp for lead, row in rows.items() if lead
             for trail, cp in enumerate(row) if cp}
    return singles, pairs


def python_table(page):
    """The same from Python's codec, with the three corrections."""
    decoder = codecs.getdecoder(f"cp{page}")

    def decode(raw):
        try:
            text = decoder(raw)[0]
        except UnicodeDecodeError:
            return None
        return ord(text) if len(text) == 1 else None

    singles = {b: cp for b in range(0x80, 0x100) if (cp := decode(bytes([b]))) is not None}
    pairs = {lead << 8 | trail: cp for lead in LEADS for trail in range(256)
             if (cp := decode(bytes([lead, trail]))) is not None}
    if page == 932:
        for b in (0x80, 0xA0, 0xFD, 0xFE, 0xFF):
            singles.pop(b, None)
        pairs = {p: cp for p, cp in pairs.items() if not 0xF040 <= p <= 0xF9FC}
    elif page == 936:
        singles[0x80] = 0x20AC
    elif page == 950:
        pairs = {p: cp for p, cp in pairs.items() if not (0xC6A1 <= p <= 0xC6FE or 0xC740 <= p <= 0xC7FC)}
    return singles, pairs


def check_agree(page, tcl, python):
    for kind, a, b in (("single byte", tcl[0], python[0]), ("pair", tcl[1], python[1])):
        differing = sorted(k for k in a.keys() | b.keys() if a.get(k) != b.get(k))
        if differing:
            k = differing[0]
            sys.exit(f"cp{page}: Tcl and Python disagree on {len(differing)} {kind} mappings, "
                     f"first 0x{k:X}: Tcl {a.get(k)}, Python {b.get(k)}")
    for cp in list(tcl[0].values()) + list(tcl[1].values()):
        if cp > 0xFFFF or 0xD800 <= cp <= 0xDFFF:
            sys.exit(f"cp{page}: code point U+{cp:X} does not fit a 16-bit table entry")


def trail_ranges(pairs):
    ranges = []
    for lead in LEADS:
        trails = [p & 0xFF for p in pairs if p >> 8 == lead]
        ranges.append((min(trails), max(trails)) if trails else (0, 0))
    return ranges


def pack(pairs, ranges):
    mapping = [pairs.get(lead << 8 | t, 0) for lead, (first, last) in zip(LEADS, ranges)
               if (first, last) != (0, 0) for t in range(first, last + 1)]
    values = []
    last = 0
    i = 0
    while i < len(mapping):
        run = 0
        if mapping[i] == 0:
            while i + run < len(mapping) and mapping[i + run] == 0 and run < 0xFFFF:
                run += 1
            values.append(0x10000 + run)
        else:
            while i + run < len(mapping) and mapping[i + run] == (last + run + 1) & 0xFFFF and run < 0x1FFFF:
                run += 1
            if run:
                values.append(0x20000 + run)
                last = (last + run) & 0xFFFF
            else:
                values.append(mapping[i])
                last = mapping[i]
                run = 1
        i += run
    return "".join(DIGITS[v >> 12] + DIGITS[v >> 6 & 63] + DIGITS[v & 63] for v in values)


def emit_code_points(out, values):
    for i in range(0, len(values), 16):
        out.append("    " + " ".join(f"0x{v:04X}," for v in values[i:i + 16]))


def main():
    out = ["// Generated by tools/gen_codepages.py from Tcl 8.6's encoding files and Python's codecs. Do not edit.",
           '#include "codepage_tables.h"', "", "namespace brevane::codepage_tables {", ""]
    for page in SINGLE_BYTE_PAGES:
        decoder = codecs.getdecoder(f"cp{page}")
        values = []
        for b in range(0x80, 0x100):
            try:
                values.append(ord(decoder(bytes([b]))[0]))
            except UnicodeDecodeError:
                values.append(0)
        out.append(f"const SingleByteTable kCp{page} = {{")
        emit_code_points(out, values)
        out.append("};")
        out.append("")
    for page in DBCS_PAGES:
        tcl = tcl_table(page)
        check_agree(page, tcl, python_table(page))
        singles, pairs = tcl
        ranges = trail_ranges(pairs)
        packed = pack(pairs, ranges)
        out.append(f"const PackedDbcsTable kPacked{page} = {{")
        out.append("    // packed")
        out.extend(f'    "{packed[i:i + 96]}"' for i in range(0, len(packed), 96))
        out[-1] += ","
        out.append("    // single_byte, 0x80-0xFF")
        out.append("    {")
        emit_code_points(out, [singles.get(b, 0) for b in range(0x80, 0x100)])
        out.append("    },")
        out.append("    // trail_ranges, lead bytes 0x81-0xFE")
        out.append("    {{")
        for i in range(0, len(ranges), 8):
            out.append("        " + " ".join(f"{{0x{a:02X}, 0x{b:02X}}}," for a, b in ranges[i:i + 8]))
        out.append("    }},")
        out.append("};")
        out.append("")
    out.append("}  // namespace brevane::codepage_tables")
    out_dir = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else OUT_DIR
    (out_dir / "codepage_tables.cpp").write_text("\n".join(out) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
