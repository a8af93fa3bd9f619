"""Checks the committed icon files, reading them with the standard library only.

    python3 icons_test.py <icons-folder>

The PNG files hold exactly IHDR, one IDAT and IEND, 8-bit RGBA, not interlaced, with
transparent corners and one design at every size; icon.ico lists the six files as they
are, smallest first; window-icon.rgba is the decoded 16 x 16 image.
"""
import pathlib
import struct
import sys
import unittest
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
FOLDER = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else "icons")


def read_chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("no PNG signature")
    chunks, pos = [], 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if crc != zlib.crc32(kind + body):
            raise AssertionError(f"bad CRC in {kind!r}")
        chunks.append((kind, body))
        pos += 12 + length
    return chunks


def decode_rgba(data):
    """Width, height and RGBA bytes of an 8-bit RGBA, non-interlaced PNG (all five filters)."""
    chunks = dict(read_chunks(data))
    width, height = struct.unpack(">II", chunks[b"IHDR"][:8])
    raw = zlib.decompress(chunks[b"IDAT"])
    stride = width * 4
    if len(raw) != height * (stride + 1):
        raise AssertionError("IDAT holds the wrong amount of data")
    out, previous = bytearray(), bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 0:
                predicted = 0
            elif kind == 1:
                predicted = a
            elif kind == 2:
                predicted = b
            elif kind == 3:
                predicted = (a + b) // 2
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predicted = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            else:
                raise AssertionError(f"unknown filter {kind}")
            row[i] = (row[i] + predicted) & 0xFF
        out += row
        previous = row
    return width, height, bytes(out)


def pixel(rgba, size, fx, fy):
    x, y = int(fx * size), int(fy * size)
    return tuple(rgba[(y * size + x) * 4:(y * size + x) * 4 + 4])


class Icons(unittest.TestCase):
    def test_png_structure(self):
        for size in SIZES:
            with self.subTest(size=size):
                chunks = read_chunks((FOLDER / f"{size}x{size}.png").read_bytes())
                self.assertEqual([kind for kind, _ in chunks], [b"IHDR", b"IDAT", b"IEND"])
                width, height, depth, colour, compression, filtering, interlace = struct.unpack(
                    ">IIBBBBB", chunks[0][1])
                self.assertEqual((width, height), (size, size))
                self.assertEqual((depth, colour, compression, filtering, interlace), (8, 6, 0, 0, 0))
                self.assertEqual(chunks[2][1], b"")

    def test_one_design_at_every_size(self):
        # Points of the design, as fractions of the side, with the colour expected there:
        # the rounded corners, the blue ground, the envelope, the flap and the band.
        expected = [
            ((0.0, 0.0), (0, 0, 0, 0)), ((0.99, 0.0), (0, 0, 0, 0)),
            ((0.0, 0.99), (0, 0, 0, 0)), ((0.99, 0.99), (0, 0, 0, 0)),
            ((0.5, 0.08), (0x1D, 0x6C, 0x8A, 255)), ((0.5, 0.92), (0x14, 0x50, 0x6E, 255)),
            # White and the flap's grey, 92 % opaque over the blue.
            ((0.2, 0.55), (237, 242, 245, 255)), ((0.34, 0.34), (199, 216, 224, 255)),
            ((0.49, 0.78), (0xE8, 0x5D, 0x3D, 255)),
        ]
        for size in SIZES:
            _, _, rgba = decode_rgba((FOLDER / f"{size}x{size}.png").read_bytes())
            for (fx, fy), colour in expected:
                with self.subTest(size=size, at=(fx, fy)):
                    got = pixel(rgba, size, fx, fy)
                    # Small images blend neighbouring shapes into a pixel.
                    tolerance = 0 if colour[3] == 0 else (48 if size <= 16 else 24)
                    for g, e in zip(got, colour):
                        self.assertLessEqual(abs(g - e), tolerance, f"{got} against {colour}")

    def test_ico_directory_lists_the_png_files(self):
        data = (FOLDER / "icon.ico").read_bytes()
        self.assertEqual(struct.unpack("<HHH", data[:6]), (0, 1, len(SIZES)))
        for i, size in enumerate(SIZES):
            with self.subTest(size=size):
                width, height, colours, reserved, planes, bits, length, offset = struct.unpack(
                    "<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
                side = 0 if size == 256 else size
                self.assertEqual((width, height, colours, reserved, planes, bits), (side, side, 0, 0, 1, 32))
                png = (FOLDER / f"{size}x{size}.png").read_bytes()
                self.assertEqual(length, len(png))
                self.assertEqual(data[offset:offset + length], png)

    def test_window_icon_is_the_16_pixel_image(self):
        width, height, rgba = decode_rgba((FOLDER / "16x16.png").read_bytes())
        self.assertEqual((width, height), (16, 16))
        self.assertEqual((FOLDER / "window-icon.rgba").read_bytes(), rgba)


if __name__ == "__main__":
    unittest.main()
