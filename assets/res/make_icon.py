#!/usr/bin/env python3
"""Writes vundro.ico: the program icon (16, 32 and 48 pixels, 32-bit with alpha).

A dark rounded tile with a V whose colour runs through the spectrum, as the program's
lighting does. Run it again after changing the drawing: python3 make_icon.py
"""
import colorsys
import math
import os
import struct


def pixel(size, x, y):
    # Coordinates in the unit square, y growing downwards.
    u, v = (x + 0.5) / size, (y + 0.5) / size
    r = 0.18
    dx = max(abs(u - 0.5) - (0.5 - r), 0.0)
    dy = max(abs(v - 0.5) - (0.5 - r), 0.0)
    edge = math.hypot(dx, dy) - r
    alpha = min(max(-edge * size + 0.5, 0.0), 1.0)
    if alpha <= 0.0:
        return (0, 0, 0, 0)
    bg = (30, 32, 40)
    # The V: two strokes from the top corners meeting at the bottom centre.
    def stroke(ax, ay, bx, by):
        px, py = u - ax, v - ay
        qx, qy = bx - ax, by - ay
        t = max(0.0, min(1.0, (px * qx + py * qy) / (qx * qx + qy * qy)))
        return math.hypot(px - t * qx, py - t * qy)
    d = min(stroke(0.24, 0.24, 0.5, 0.78), stroke(0.76, 0.24, 0.5, 0.78))
    width = 0.09
    cover = min(max((width - d) * size + 0.5, 0.0), 1.0)
    hue = (u * 0.8 + v * 0.2) % 1.0
    cr, cg, cb = (int(c * 255) for c in colorsys.hsv_to_rgb(hue, 0.85, 1.0))
    mix = lambda a, b: int(a * (1 - cover) + b * cover)
    return (mix(bg[0], cr), mix(bg[1], cg), mix(bg[2], cb), int(alpha * 255))


def image(size):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        rows.append(b''.join(struct.pack('BBBB', b, g, r, a)
                             for r, g, b, a in (pixel(size, x, y) for x in range(size))))
    mask_row = ((size + 31) // 32) * 4
    return header + b''.join(rows) + b'\0' * (mask_row * size)


def main():
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'vundro.ico')
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
