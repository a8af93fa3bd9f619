"""Prints every mapping of the code pages from Python's codecs, one per line:
"PAGE HEXBYTES HEXCODEPOINT". Double-byte pages carry the generator's corrections
(its Python side); single-byte pages come straight from the cp125x codecs."""
import codecs
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
import gen_codepages  # noqa: E402

lines = []
for page in gen_codepages.SINGLE_BYTE_PAGES:
    decoder = codecs.getdecoder(f"cp{page}")
    for b in range(0x80, 0x100):
        try:
            lines.append(f"{page} {b:02X} {ord(decoder(bytes([b]))[0]):X}")
        except UnicodeDecodeError:
            pass
for page in gen_codepages.DBCS_PAGES:
    singles, pairs = gen_codepages.python_table(page)
    lines.extend(f"{page} {b:02X} {cp:X}" for b, cp in sorted(singles.items()))
    lines.extend(f"{page} {p:04X} {cp:X}" for p, cp in sorted(pairs.items()))
sys.stdout.write("\n".join(lines) + "\n")
