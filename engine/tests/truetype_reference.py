"""Prints what fontTools reads from a TrueType file, one fact a line:
   C <code point hex> <glyph id>      every mapping of the preferred Unicode cmap
   A <glyph id> <advance in 1/1000 em, halves upwards>
   T <glyph id> <yMax>                every `step`-th glyph with an outline
   M <xMin> <yMin> <xMax> <yMax> <ascent> <descent> <unitsPerEm>"""
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
step = int(sys.argv[2])
order = font.getGlyphOrder()
units = font["head"].unitsPerEm
out = []
for cp, name in sorted(font.getBestCmap().items()):
    out.append(f"C {cp:X} {font.getGlyphID(name)}")
for gid, name in enumerate(order):
    advance = font["hmtx"][name][0]
    out.append(f"A {gid} {(advance * 1000 + units // 2) // units}")
glyf = font["glyf"]
for gid in range(0, len(order), step):
    glyph = glyf[order[gid]]
    if glyph.numberOfContours != 0:
        out.append(f"T {gid} {glyph.yMax}")
head, hhea = font["head"], font["hhea"]
out.append(f"M {head.xMin} {head.yMin} {head.xMax} {head.yMax} {hhea.ascent} {hhea.descent} {units}")
sys.stdout.write("\n".join(out) + "\n")
