#!/usr/bin/env python3
"""Draws the application icon and writes the committed icon files.

    python3 tools/gen_icons.py <out-folder>

The design is drawn once at 256 x 256 pixels with anti-aliased edges (every shape is a
signed distance function, and a pixel is covered by the part of it inside the shape),
then scaled down by area averaging in premultiplied alpha. Written into <out-folder>:

    16x16.png ... 256x256.png   six PNG files: IHDR, one IDAT, IEND; 8-bit RGBA
    icon.ico                    the six PNG files, assembled by icoutils' icotool
    window-icon.rgba            the 16 x 16 image's pixels, 1,024 bytes of RGBA rows

window-icon.rgba and 16x16.png hold the same byte array, so they agree by construction.
Only the standard library and icotool are used, so the output is the same on every run.
"""
import math
import pathlib
import struct
import subprocess
import sys
import zlib

MASTER = 256
SIZES = (16, 32, 48, 64, 128, 256)


def rgb(hex_text):
    return tuple(int(hex_text[i:i + 2], 16) / 255 for i in (1, 3, 5))


TOP_BLUE, BOTTOM_BLUE = rgb("#1D6C8A"), rgb("#14506E")
WHITE = (1.0, 1.0, 1.0)
FLAP = rgb("#D6E2E8")
FOLD = rgb("#D2D6D2")
TEXT_LINE = rgb("#92A1A6")
BAND = rgb("#E85D3D")
ENVELOPE_ALPHA = 235 / 255

# The design in master pixels: (left, top, right, bottom).
TILE = (6, 6, 250, 250)
TILE_RADIUS = 44
ENVELOPE = (24, 72, 150, 164)
ENVELOPE_RADIUS = 8
ENVELOPE_FLAP_TIP = (87, 124)
PAGE = (114, 50, 218, 220)
PAGE_FOLD = 32
TEXT_LINES = ((130, 98, 200), (130, 116, 200), (130, 134, 200), (130, 152, 174))
TEXT_LINE_WIDTH = 8
BAND_TOP = 170
LETTER_STROKE = 6.5


# Signed distance functions: negative inside, positive outside, in master pixels.

def rounded_box(box, radius):
    cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    hx, hy = (box[2] - box[0]) / 2 - radius, (box[3] - box[1]) / 2 - radius

    def distance(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return distance


def convex_polygon(points):
    """A convex polygon given clockwise on screen (y grows downwards)."""
    edges = []
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        length = math.hypot(x1 - x0, y1 - y0)
        edges.append((x0, y0, x1, y1, (y1 - y0) / length, (x0 - x1) / length))

    def distance(x, y):
        # Exact outside the corners too: the largest edge distance inside, the distance
        # to the nearest edge segment outside.
        inside = max((x - x0) * nx + (y - y0) * ny for x0, y0, _, _, nx, ny in edges)
        if inside <= 0:
            return inside
        return min(segment_distance(x, y, x0, y0, x1, y1) for x0, y0, x1, y1, _, _ in edges)
    return distance


def segment_distance(x, y, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - x0 - t * dx, y - y0 - t * dy)


def strokes(polylines, width):
    """Lines of the given width with round ends, through the points of each polyline."""
    segments = [(a, b) for line in polylines for a, b in zip(line, line[1:]) if a != b]

    def distance(x, y):
        return min(segment_distance(x, y, *a, *b) for a, b in segments) - width / 2
    return distance


def arc(cx, cy, radius, start_degrees, end_degrees, steps=12):
    return [(cx + radius * math.cos(math.radians(a)), cy + radius * math.sin(math.radians(a)))
            for a in (start_degrees + (end_degrees - start_degrees) * i / steps for i in range(steps + 1))]


def letters_pdf():
    """Block capitals "PDF" of one stroke width, centred in the band below the text."""
    top, bottom = BAND_TOP + 12, PAGE[3] - 12
    mid = (top + bottom) / 2
    height = bottom - top
    left = 136
    bowl = (mid - top) / 2
    p = [[(left, bottom), (left, top), (left + 8, top)] + arc(left + 8, top + bowl, bowl, -90, 90)
         + [(left + 8, mid), (left, mid)]]
    d_left, d_radius = left + 26, height / 2
    d = [[(d_left, top), (d_left, bottom), (d_left + 4, bottom)]
         + arc(d_left + 4, mid, d_radius, 90, -90) + [(d_left, top)]]
    f_left = d_left + 4 + d_radius + 10
    f = [[(f_left + 13, top), (f_left, top), (f_left, bottom)], [(f_left, mid), (f_left + 10, mid)]]
    return strokes(p + d + f, LETTER_STROKE)


def coverage(distance):
    return min(1.0, max(0.0, 0.5 - distance))


def render_master():
    """The design at MASTER pixels: rows of premultiplied (r, g, b, a) floats."""
    tile = rounded_box(TILE, TILE_RADIUS)
    envelope = rounded_box(ENVELOPE, ENVELOPE_RADIUS)
    left, top, right, _ = ENVELOPE
    flap = convex_polygon([(left, top), (right, top), ENVELOPE_FLAP_TIP])
    corner = PAGE[2] - PAGE_FOLD
    page = convex_polygon([(PAGE[0], PAGE[1]), (corner, PAGE[1]), (PAGE[2], PAGE[1] + PAGE_FOLD),
                           (PAGE[2], PAGE[3]), (PAGE[0], PAGE[3])])
    fold = convex_polygon([(corner, PAGE[1]), (PAGE[2], PAGE[1] + PAGE_FOLD), (corner, PAGE[1] + PAGE_FOLD)])
    text = strokes([[(x0, y), (x1, y)] for x0, y, x1 in TEXT_LINES], TEXT_LINE_WIDTH)
    band = convex_polygon([(PAGE[0], BAND_TOP), (PAGE[2], BAND_TOP), (PAGE[2], PAGE[3]), (PAGE[0], PAGE[3])])
    letters = letters_pdf()

    rows = []
    for py in range(MASTER):
        y = py + 0.5
        shade = (y - TILE[1]) / (TILE[3] - TILE[1])
        blue = tuple(t + (b - t) * min(1.0, max(0.0, shade)) for t, b in zip(TOP_BLUE, BOTTOM_BLUE))
        row = []
        for px in range(MASTER):
            x = px + 0.5
            pixel = (0.0, 0.0, 0.0, 0.0)
            pixel = over(pixel, blue, coverage(tile(x, y)))
            cover = coverage(envelope(x, y))
            if cover > 0:
                # The envelope is drawn whole, flap included, then laid on at 92 %.
                body = mix(WHITE, FLAP, min(cover, coverage(flap(x, y))))
                pixel = over(pixel, body, cover * ENVELOPE_ALPHA)
            cover = coverage(page(x, y))
            if cover > 0:
                pixel = over(pixel, WHITE, cover)
                pixel = over(pixel, FOLD, coverage(fold(x, y)))
                pixel = over(pixel, TEXT_LINE, coverage(text(x, y)))
                band_cover = min(cover, coverage(band(x, y)))
                if band_cover > 0:
                    pixel = over(pixel, BAND, band_cover)
                    pixel = over(pixel, WHITE, min(band_cover, coverage(letters(x, y))))
            row.append(pixel)
        rows.append(row)
    return rows


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def over(pixel, colour, alpha):
    """Source-over compositing of a straight colour onto a premultiplied pixel."""
    if alpha <= 0:
        return pixel
    keep = 1 - alpha
    return (colour[0] * alpha + pixel[0] * keep, colour[1] * alpha + pixel[1] * keep,
            colour[2] * alpha + pixel[2] * keep, alpha + pixel[3] * keep)


def box_weights(source, target):
    """For each target index, the (source index, weight) pairs of its share of the source."""
    scale = source / target
    weights = []
    for i in range(target):
        start, end = i * scale, (i + 1) * scale
        taps = []
        for s in range(math.floor(start), math.ceil(end)):
            share = min(end, s + 1) - max(start, s)
            if share > 1e-12:
                taps.append((s, share / scale))
        weights.append(taps)
    return weights


def scale_down(rows, size):
    """Area-averaged scaling, separable, in premultiplied alpha."""
    if size == len(rows):
        return rows
    weights = box_weights(len(rows), size)
    narrow = [[tuple(sum(row[s][c] * w for s, w in taps) for c in range(4)) for taps in weights] for row in rows]
    return [[tuple(sum(narrow[s][x][c] * w for s, w in taps) for c in range(4)) for x in range(size)]
            for taps in weights]


def to_rgba_bytes(rows):
    """Straight (not premultiplied) 8-bit RGBA; a fully transparent pixel is all zeros."""
    out = bytearray()
    for row in rows:
        for r, g, b, a in row:
            alpha = round(min(1.0, a) * 255)
            if alpha == 0:
                out += b"\0\0\0\0"
                continue
            out += bytes(min(255, round(c / a * 255)) for c in (r, g, b)) + bytes([alpha])
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered_rows(pixels, size):
    """Each row with the PNG filter whose output has the smallest sum of magnitudes."""
    stride = size * 4
    previous = bytes(stride)
    out = bytearray()
    for y in range(size):
        row = pixels[y * stride:(y + 1) * stride]
        left = lambda i: row[i - 4] if i >= 4 else 0
        up_left = lambda i: previous[i - 4] if i >= 4 else 0
        candidates = [
            bytes(row),
            bytes((row[i] - left(i)) & 0xFF for i in range(stride)),
            bytes((row[i] - previous[i]) & 0xFF for i in range(stride)),
            bytes((row[i] - (left(i) + previous[i]) // 2) & 0xFF for i in range(stride)),
            bytes((row[i] - paeth(left(i), previous[i], up_left(i))) & 0xFF for i in range(stride)),
        ]
        cost = [sum(v if v < 128 else 256 - v for v in c) for c in candidates]
        best = cost.index(min(cost))
        out.append(best)
        out += candidates[best]
        previous = row
    return bytes(out)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(pixels, size):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(filtered_rows(pixels, size), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_icons.py <out-folder>")
    out = pathlib.Path(sys.argv[1])
    master = render_master()
    names = []
    for size in SIZES:
        pixels = to_rgba_bytes(scale_down(master, size))
        name = out / f"{size}x{size}.png"
        name.write_bytes(png(pixels, size))
        names.append(name)
        if size == 16:
            (out / "window-icon.rgba").write_bytes(pixels)
    command = ["icotool", "--create", "--output", str(out / "icon.ico")]
    for name in names:
        command += ["--raw", str(name)]
    subprocess.run(command, check=True)


if __name__ == "__main__":
    main()
