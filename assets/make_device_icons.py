#!/usr/bin/env python3
"""Draws icon.png for every device model below program/Dev: a plain picture of the device type
(mouse, keyboard, fan, headset) with a coloured light strip, 140 x 100 pixels with transparency,
the size of a device icon in the main window. Standard library only; the output is the same on
every run, so the PNG files in the repository can be checked against it.

    python3 assets/make_device_icons.py
"""
import math
import os
import struct
import zlib

WIDTH, HEIGHT, SCALE = 140, 100, 4  # drawn at four times the size, then averaged
BODY = (43, 46, 51)
EDGE = (138, 144, 153)
KEY = (70, 74, 82)

# Light colour of each model; models not listed take one from the palette by name.
ACCENTS = {
    "VM200": (232, 66, 25), "VM300": (3, 198, 250), "VM400": (250, 200, 0), "VW500": (106, 3, 250),
    "QRNM2207": (0, 220, 120), "QRNM2206": (250, 0, 160), "VK80": (232, 66, 25), "VK61": (3, 198, 250),
    "VK100": (0, 220, 120), "VF120": (106, 3, 250), "VH70": (250, 128, 0),
}
PALETTE = [(232, 66, 25), (3, 198, 250), (0, 220, 120), (250, 200, 0), (106, 3, 250)]


def rounded_rect(cx, cy, hw, hh, r):
    def inside(x, y):
        dx, dy = max(abs(x - cx) - (hw - r), 0.0), max(abs(y - cy) - (hh - r), 0.0)
        return dx * dx + dy * dy <= r * r
    return inside


def ellipse(cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    def inside(x, y):
        u, v = (x - cx) * c + (y - cy) * s, -(x - cx) * s + (y - cy) * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    return inside


def ring(cx, cy, r_outer, r_inner):
    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        return r_inner * r_inner <= d <= r_outer * r_outer
    return inside


def arc_band(cx, cy, r_outer, r_inner):
    """Upper half of a ring: a headband."""
    band = ring(cx, cy, r_outer, r_inner)
    return lambda x, y: y <= cy and band(x, y)


def segment(x0, y0, x1, y1, half):
    def inside(x, y):
        vx, vy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy)))
        px, py = x0 + t * vx - x, y0 + t * vy - y
        return px * px + py * py <= half * half
    return inside


def mouse(accent):
    return [
        (ellipse(70, 52, 27, 42), EDGE), (ellipse(70, 52, 25, 40), BODY),
        (segment(70, 14, 70, 44, 0.8), EDGE), (segment(46, 44, 94, 44, 0.8), EDGE),
        (rounded_rect(70, 28, 3, 7, 3), accent),
        (lambda x, y: ellipse(70, 52, 25, 40)(x, y) and not ellipse(70, 52, 22, 37)(x, y) and y > 60, accent),
    ]


def keyboard(accent):
    shapes = [(rounded_rect(70, 50, 62, 26, 5), EDGE), (rounded_rect(70, 50, 60, 24, 4), BODY)]
    for row in range(4):
        keys = 13 if row < 3 else 9
        for col in range(keys):
            if row == 3 and col == 3:
                shapes.append((rounded_rect(70, 31 + row * 11, 20, 4, 1.5), KEY))
            if row == 3 and 3 <= col <= 5:
                continue
            x = 19 + col * 8.5 if row < 3 else 19 + col * 8.5 + (25 if col > 5 else 0)
            if row == 3 and col > 5:
                x = 70 + 26 + (col - 6) * 8.5
            shapes.append((rounded_rect(x, 31 + row * 11, 3.4, 4, 1.2), KEY))
    shapes.append((rounded_rect(70, 77.5, 58, 1.5, 1.5), accent))
    return shapes


def fan(accent):
    shapes = [(rounded_rect(70, 50, 44, 44, 6), EDGE), (rounded_rect(70, 50, 42, 42, 5), BODY),
              (ring(70, 50, 39, 35), accent), (ring(70, 50, 33, 31), EDGE)]
    for k in range(7):
        a = k * 2 * math.pi / 7
        shapes.append((ellipse(70 + 17 * math.cos(a), 50 + 17 * math.sin(a), 15, 6, a + 0.6), EDGE))
    shapes.append((ellipse(70, 50, 8, 8), BODY))
    shapes.append((ring(70, 50, 8, 6), accent))
    return shapes


def headset(accent):
    return [
        (arc_band(70, 52, 38, 33), EDGE),
        (rounded_rect(34, 60, 11, 18, 7), EDGE), (rounded_rect(34, 60, 9, 16, 6), BODY),
        (rounded_rect(106, 60, 11, 18, 7), EDGE), (rounded_rect(106, 60, 9, 16, 6), BODY),
        (ring(34, 60, 7, 5), accent), (ring(106, 60, 7, 5), accent),
        (segment(30, 76, 52, 92, 1.5), EDGE), (ellipse(53, 92, 3, 3), accent),
    ]


DRAW = {"ms": mouse, "kb": keyboard, "fan": fan, "headset": headset}


def render(shapes):
    """RGBA rows, each sample painted by the last shape that covers it."""
    rows = []
    n = SCALE * SCALE
    for py in range(HEIGHT):
        row = bytearray()
        for px in range(WIDTH):
            r = g = b = a = 0
            for sy in range(SCALE):
                for sx in range(SCALE):
                    x, y = px + (sx + 0.5) / SCALE, py + (sy + 0.5) / SCALE
                    colour = None
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    if colour:
                        r += colour[0]; g += colour[1]; b += colour[2]; a += 255
            if a:
                cov = a // 255
                row += bytes((r // cov, g // cov, b // cov, a // n))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    dev = os.path.join(os.path.dirname(os.path.abspath(__file__)), "program", "Dev")
    for kind, draw in DRAW.items():
        folder = os.path.join(dev, kind)
        if not os.path.isdir(folder):
            continue
        for model in sorted(os.listdir(folder)):
            path = os.path.join(folder, model)
            if not os.path.isdir(path):
                continue
            accent = ACCENTS.get(model, PALETTE[sum(map(ord, model)) % len(PALETTE)])
            with open(os.path.join(path, "icon.png"), "wb") as f:
                f.write(png(render(draw(accent))))
            print(os.path.relpath(os.path.join(path, "icon.png"), dev))


if __name__ == "__main__":
    main()
