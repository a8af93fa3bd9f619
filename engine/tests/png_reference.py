"""Prints, for every PNG under a folder, whether a PDF can take its zlib data as it is
(8-bit greyscale or RGB, not interlaced) and then width, height, colours and the size
of the joined IDAT data; written from the PNG specification, independently of the engine."""
import pathlib
import struct
import sys

for path in sorted(pathlib.Path(sys.argv[1]).rglob("*.png")):
    data = path.read_bytes()
    if len(data) < 34 or data[:8] != b"\x89PNG\r\n\x1a\n":
        print(path, "refused")
        continue
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    if depth != 8 or interlace != 0 or colour not in (0, 2):
        print(path, "refused")
        continue
    idat = b""
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IEND":
            break
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    print(path, "placed", width, height, 1 if colour == 0 else 3, len(idat))
