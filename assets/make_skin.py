#!/usr/bin/env python3
"""Writes the default skin of Vundro Sync: every image in program/skins/, program/appico.ico and the
installer's picture res/installer.bmp.
Dark surfaces, one accent colour. (Device pictures come from make_device_icons.py.)

The main window images are drawn around the fixed control rectangles of both layouts (normal
and 4K): whatever lies under a push button or the drop-down is the button's picture, check
boxes and the message/progress buttons are separate images drawn over the background, and the
device row stays black because device icons paint black around their pictures.

Python 3 standard library only; the outputs are committed, so a build never runs this.
    python3 assets/make_skin.py                    (everything, about a minute)
    python3 assets/make_skin.py main_nr appico     (only the outputs named)
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from skin.lettering import lettering, text_width  # noqa: E402
from skin.raster import (Canvas, Circle, Ellipse, Inset, Outline, Polygon, RoundRect, Strokes,  # noqa: E402
                         Union, arc_points, hex_colour, linear, mix, radial, write_ico, write_png)

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(HERE, 'program')
SKINS = os.path.join(PROGRAM, 'skins')

# Palette.
BG_TOP = hex_colour('14161c')
BG_BOTTOM = hex_colour('0b0c10')
CARD_TOP = hex_colour('1a1d24')
CARD_BOTTOM = hex_colour('15171d')
CARD_EDGE = hex_colour('272b35')
FIELD = hex_colour('0e1014')
FIELD_EDGE = hex_colour('343a46')
HEADER = hex_colour('15171d')  # flat: the close button images are opaque in this colour
RULE = hex_colour('22262f')
GLYPH = hex_colour('8c929e')
LIGHT = hex_colour('dcdfe6')
ACCENT = hex_colour('e84219')
ACCENT_HI = hex_colour('ff6a3d')
ACCENT_LO = hex_colour('b52f0e')
BLACK = hex_colour('000000')
BUTTON_TOP = hex_colour('1f232c')
BUTTON_BOTTOM = hex_colour('181b22')
BUTTON_EDGE = hex_colour('3a404c')


def with_alpha(colour, alpha):
    return colour[:3] + (alpha,)


# --- layouts ------------------------------------------------------------------------------

NORMAL = dict(
    s=1, size=(1010, 650), radius=14, title_h=44,
    minimise=(960, 12, 978, 28), close=(981, 12, 999, 28),
    logo=(16, 10, 40, 34), wordmark_x=50, wordmark_cap=11,
    hero=(16, 60, 282, 490), card=(298, 60, 994, 528), stage_x=656,
    combo=(340, 163, 482, 189),
    swatch=(342, 270, 38, 24), check_rows=(349, 424), check=(340, 99, 19, 20),
    apply=(308, 488, 483, 514), restore=(494, 488, 592, 514), exit=(874, 603, 973, 629),
    band=(6, 532, 1004, 646),
    glyph_x=319, glyph_y=(176, 235, 334, 409), rules=(212, 312, 466),
)

UHD = dict(
    s=2, size=(2020, 1280), radius=28, title_h=88,
    minimise=(1918, 19, 1955, 59), close=(1962, 19, 1999, 59),
    logo=(32, 15, 80, 63), wordmark_x=98, wordmark_cap=22,
    hero=(32, 120, 564, 990), card=(596, 120, 1988, 1056), stage_x=1360,
    combo=(680, 328, 965, 379),
    swatch=(680, 550, 78, 48), check_rows=(709, 839), check=(680, 218, 38, 40),
    apply=(615, 975, 966, 1026), restore=(985, 975, 1181, 1026), exit=(1747, 1205, 1945, 1259),
    band=(12, 1104, 2008, 1268),
    glyph_x=637, glyph_y=(353.5, 495, 674, 804), rules=(434, 634, 927),
)


# --- parts --------------------------------------------------------------------------------

def logo_tile(c, x0, y0, x1, y1):
    """The brand mark: a dark rounded tile with an accent V."""
    size = x1 - x0
    tile = RoundRect(x0, y0, x1, y1, size * 0.24)
    c.fill(tile, linear((x0, y0), (x0, y1), hex_colour('262a33'), hex_colour('14161b')))
    c.fill(Outline(Inset(tile, 0.5), 1.0), with_alpha(LIGHT, 0.10))
    v = Strokes([[(x0 + size * 0.26, y0 + size * 0.28), (x0 + size * 0.5, y0 + size * 0.74),
                  (x0 + size * 0.74, y0 + size * 0.28)]], max(1.6, size * 0.12))
    c.glow(v, with_alpha(ACCENT, 0.5), size * 0.08)
    c.fill(v, linear((x0, y0), (x0, y1), ACCENT_HI, ACCENT))


def wordmark(c, x, y_centre, cap, stroke):
    """"VUNDRO" in light grey and "SYNC" in the accent colour, vertically centred."""
    top = y_centre - cap / 2.0
    first = 'VUNDRO'
    c.fill(lettering(first, x, top, cap, stroke), LIGHT)
    x2 = x + text_width(first, cap) + cap * 0.7
    c.fill(lettering('SYNC', x2, top, cap, stroke), ACCENT)


def button_face(c, rect, s, primary):
    x0, y0, x1, y1 = rect
    face = RoundRect(x0, y0, x1, y1, 5 * s)
    if primary:
        c.glow(Inset(face, 2 * s), with_alpha(ACCENT, 0.22), 6 * s)
        c.fill(face, linear((x0, y0), (x0, y1), ACCENT_HI, ACCENT_LO))
        c.fill(Strokes([[(x0 + 5 * s, y0 + 1.5 * s), (x1 - 5 * s, y0 + 1.5 * s)]], 1.0 * s),
               with_alpha(hex_colour('ffffff'), 0.22))
    else:
        c.fill(face, linear((x0, y0), (x0, y1), BUTTON_TOP, BUTTON_BOTTOM))
        c.fill(Outline(Inset(face, 0.5 * s), 1.0 * s), BUTTON_EDGE)


def section_glyph(c, kind, cx, cy, s):
    if kind == 'mode':  # a four-pointed spark
        a, b = 7 * s, 2.2 * s
        star = Union(Polygon([(cx, cy - a), (cx + b, cy), (cx, cy + a), (cx - b, cy)]),
                     Polygon([(cx - a, cy), (cx, cy - b), (cx + a, cy), (cx, cy + b)]))
        c.glow(Circle(cx, cy, 2 * s), with_alpha(ACCENT, 0.3), 4 * s)
        c.fill(star, ACCENT)
        c.fill(Circle(cx + 6 * s, cy - 6 * s, 1.5 * s), ACCENT_HI)
    elif kind == 'colour':  # a drop
        drop = Union(Circle(cx, cy + 2.2 * s, 4.6 * s),
                     Polygon([(cx, cy - 7.5 * s), (cx + 4.1 * s, cy + 0.2 * s), (cx - 4.1 * s, cy + 0.2 * s)]))
        c.fill(drop, linear((cx, cy - 7 * s), (cx, cy + 7 * s), ACCENT_HI, ACCENT_LO))
    elif kind == 'brightness':  # a sun
        c.fill(Circle(cx, cy, 3.2 * s), ACCENT)
        rays = []
        for i in range(8):
            t = math.radians(i * 45)
            rays.append([(cx + 5.3 * s * math.cos(t), cy + 5.3 * s * math.sin(t)),
                         (cx + 7.3 * s * math.cos(t), cy + 7.3 * s * math.sin(t))])
        c.fill(Strokes(rays, 1.5 * s), ACCENT)
    else:  # speed: a gauge
        c.fill(Strokes([arc_points(cx, cy + 1 * s, 7 * s, 7 * s, 150, 390)], 1.6 * s), ACCENT)
        c.fill(Strokes([[(cx, cy + 1 * s), (cx + 4.2 * s, cy - 3.2 * s)]], 1.8 * s), ACCENT_HI)
        c.fill(Circle(cx, cy + 1 * s, 1.8 * s), ACCENT_HI)


def card(c, rect, s):
    x0, y0, x1, y1 = rect
    shape = RoundRect(x0, y0, x1, y1, 10 * s)
    c.fill(shape, linear((x0, y0), (x0, y1), CARD_TOP, CARD_BOTTOM))
    c.fill(Outline(Inset(shape, 0.5 * s), 1.0 * s), CARD_EDGE)
    return shape


def sync_emblem(c, cx, cy, r, s):
    """Two arrows chasing each other round a ring, with the V in the middle."""
    c.glow(Circle(cx, cy, r * 0.7), with_alpha(ACCENT, 0.10), r * 0.6)
    c.fill(Outline(Circle(cx, cy, r), 2 * s), hex_colour('262a33'))
    width = 5 * s
    for start in (200, 20):
        end = start + 125
        arc = Strokes([arc_points(cx, cy, r, r, start, end)], width)
        c.glow(arc, with_alpha(ACCENT, 0.55), 7 * s)
        c.fill(arc, ACCENT)
        # Arrow head at the end of the arc, pointing along the direction of travel.
        t = math.radians(end)
        px, py = cx + r * math.cos(t), cy + r * math.sin(t)
        tx, ty = -math.sin(t), math.cos(t)      # tangent, clockwise
        nx, ny = math.cos(t), math.sin(t)       # outward normal
        head, half = 14 * s, 9 * s
        tip = (px + tx * head, py + ty * head)
        c.fill(Polygon([(px - nx * half, py - ny * half), tip, (px + nx * half, py + ny * half)]), ACCENT)
    v = Strokes([[(cx - r * 0.42, cy - r * 0.36), (cx, cy + r * 0.42), (cx + r * 0.42, cy - r * 0.36)]], 9 * s)
    c.glow(v, with_alpha(ACCENT, 0.4), 8 * s)
    c.fill(v, linear((cx, cy - r * 0.4), (cx, cy + r * 0.45), LIGHT, hex_colour('9aa0ab')))


def mouse_illustration(c, cx, cy, s):
    """Top view of a mouse with its light strip glowing on the surface below."""
    k = s
    c.glow(Strokes([[(cx - 44 * k, cy + 104 * k), (cx + 44 * k, cy + 104 * k)]], 3 * k), with_alpha(ACCENT, 0.3), 14 * k)
    body = Ellipse(cx, cy, 52 * k, 98 * k)
    c.glow(body, with_alpha(ACCENT, 0.10), 22 * k)
    c.fill(body, linear((cx - 40 * k, cy - 98 * k), (cx + 30 * k, cy + 98 * k),
                        hex_colour('2a2e37'), hex_colour('121419')))
    c.fill(Outline(Inset(body, 0.8 * k), 1.4 * k), hex_colour('3c424e'))
    # Buttons: a split line and a curved seam.
    c.fill(Strokes([[(cx, cy - 97 * k), (cx, cy - 30 * k)]], 1.4 * k), hex_colour('0c0d11'))
    c.fill(Strokes([arc_points(cx, cy - 150 * k, 125 * k, 125 * k, 65, 115)], 1.4 * k), hex_colour('0c0d11'))
    wheel = RoundRect(cx - 5 * k, cy - 80 * k, cx + 5 * k, cy - 52 * k, 5 * k)
    c.glow(wheel, with_alpha(ACCENT, 0.5), 5 * k)
    c.fill(wheel, linear((cx, cy - 80 * k), (cx, cy - 52 * k), ACCENT_HI, ACCENT_LO))
    # Light strip along the lower rim.
    strip = Strokes([arc_points(cx, cy, 45 * k, 91 * k, 25, 155)], 3 * k)
    c.glow(strip, with_alpha(ACCENT, 0.6), 8 * k)
    c.fill(strip, ACCENT_HI)
    v = Strokes([[(cx - 8 * k, cy + 22 * k), (cx, cy + 36 * k), (cx + 8 * k, cy + 22 * k)]], 2.4 * k)
    c.fill(v, with_alpha(LIGHT, 0.55))


def led_strip(c, x0, x1, y, s):
    """A row of lit LEDs whose brightness runs like a wave: the card's heading ornament."""
    count = 24
    pitch = (x1 - x0) / count
    for i in range(count):
        level = 0.5 + 0.5 * math.cos((i / (count - 1.0)) * math.pi * 1.6 - 0.6)
        lx = x0 + i * pitch + pitch * 0.18
        led = RoundRect(lx, y - 2.5 * s, lx + pitch * 0.64, y + 2.5 * s, 2 * s)
        c.fill(led, hex_colour('23272f'))
        if level > 0.08:
            c.glow(led, with_alpha(ACCENT, 0.35 * level), 5 * s)
            c.fill(led, with_alpha(mix(ACCENT, ACCENT_HI, level), 0.25 + 0.75 * level))


def dot_grid(c, rect, step, r, colour, clip):
    x0, y0, x1, y1 = rect
    y = y0 + step / 2.0
    while y < y1:
        x = x0 + step / 2.0
        while x < x1:
            c.fill(Circle(x, y, r), colour, clip=clip)
            x += step
        y += step


# --- images -------------------------------------------------------------------------------

def main_window(lay):
    s = lay['s']
    w, h = lay['size']
    c = Canvas(w, h)
    outline = RoundRect(0, 0, w, h, lay['radius'])
    c.fill(outline, linear((0, 0), (0, h), BG_TOP, BG_BOTTOM))
    c.glow(Circle(lay['logo'][0] + 40 * s, lay['logo'][1], 10 * s), with_alpha(ACCENT, 0.07), 180 * s,
           clip=outline)

    # Title bar.
    tb = lay['title_h']
    logo_tile(c, *lay['logo'])
    wordmark(c, lay['wordmark_x'], (lay['logo'][1] + lay['logo'][3]) / 2.0, lay['wordmark_cap'], 1.7 * s)
    c.fill(Strokes([[(16 * s, tb), (w - 16 * s, tb)]], 1.0 * s), RULE)
    c.fill(Strokes([[(16 * s, tb), (220 * s, tb)]], 1.0 * s),
           linear((16 * s, tb), (220 * s, tb), ACCENT, with_alpha(ACCENT, 0.0)))
    x0, y0, x1, y1 = lay['minimise']
    mx, my = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    c.fill(Strokes([[(mx - 4.5 * s, my + 1 * s), (mx + 4.5 * s, my + 1 * s)]], 1.6 * s), GLYPH)
    x0, y0, x1, y1 = lay['close']
    mx, my = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    d = 4.2 * s
    c.fill(Strokes([[(mx - d, my - d), (mx + d, my + d)], [(mx - d, my + d), (mx + d, my - d)]], 1.6 * s), GLYPH)

    # Left: the brand card.
    hx0, hy0, hx1, hy1 = lay['hero']
    hero = card(c, lay['hero'], s)
    dot_grid(c, lay['hero'], 16 * s, 0.9 * s, with_alpha(LIGHT, 0.05), Inset(hero, 8 * s))
    ecx, ecy = (hx0 + hx1) / 2.0, hy0 + (hy1 - hy0) * 0.40
    sync_emblem(c, ecx, ecy, 78 * s, s)
    cap = 20 * s
    first_w = text_width('VUNDRO', cap)
    ty = ecy + 78 * s + 52 * s
    c.fill(lettering('VUNDRO', ecx - first_w / 2.0, ty, cap, 2.6 * s), LIGHT)
    cap2 = 11 * s
    second_w = text_width('SYNC', cap2)
    c.fill(lettering('SYNC', ecx - second_w / 2.0, ty + cap + 14 * s, cap2, 1.8 * s), ACCENT)
    for i in range(3):
        c.fill(Circle(ecx + (i - 1) * 12 * s, hy1 - 28 * s, 2.2 * s),
               ACCENT if i == 1 else with_alpha(LIGHT, 0.25))

    # Right: the lighting card with its controls and the stage.
    cx0, cy0, cx1, cy1 = lay['card']
    main = card(c, lay['card'], s)
    stage_x = lay['stage_x']
    stage = RoundRect(stage_x, cy0 + 12 * s, cx1 - 12 * s, cy1 - 12 * s, 8 * s)
    c.fill(stage, radial((stage_x + cx1) / 2.0, (cy0 + cy1) / 2.0, (cx1 - stage_x) * 0.8,
                         hex_colour('1d2028'), hex_colour('121419')))
    dot_grid(c, stage.bbox, 16 * s, 0.9 * s, with_alpha(LIGHT, 0.06), Inset(stage, 4 * s))
    c.fill(Outline(Inset(stage, 0.5 * s), 1.0 * s), hex_colour('20242c'))
    mouse_illustration(c, (stage_x + cx1 - 12 * s) / 2.0, (cy0 + cy1) / 2.0 - 6 * s, s)

    led_strip(c, cx0 + 20 * s, stage_x - 22 * s, cy0 + (lay['combo'][1] - cy0) * 0.42, s)
    for y in lay['rules']:
        c.fill(Strokes([[(cx0 + 14 * s, y), (stage_x - 16 * s, y)]], 1.0 * s), RULE)
    for kind, gy in zip(('mode', 'colour', 'brightness', 'speed'), lay['glyph_y']):
        section_glyph(c, kind, lay['glyph_x'], gy, s)

    # Lighting mode drop-down: a field with a chevron; the caption is drawn by the program.
    x0, y0, x1, y1 = lay['combo']
    field = RoundRect(x0, y0, x1, y1, 5 * s)
    c.fill(field, FIELD)
    c.fill(Outline(Inset(field, 0.5 * s), 1.0 * s), FIELD_EDGE)
    chx, chy = x1 - 13 * s, (y0 + y1) / 2.0
    c.fill(Strokes([[(chx - 4 * s, chy - 2 * s), (chx, chy + 2.2 * s), (chx + 4 * s, chy - 2 * s)]], 1.6 * s),
           ACCENT)
    c.fill(Strokes([[(chx - 10 * s, y0 + 6 * s), (chx - 10 * s, y1 - 6 * s)]], 1.0 * s), FIELD_EDGE)

    # Colour swatch slots: the swatches cover the inside, the slot frames them.
    left, top, step, size = lay['swatch']
    for k in range(8):
        sx = left + step * k
        slot = RoundRect(sx - 3 * s, top - 3 * s, sx + size + 3 * s, top + size + 3 * s, 4 * s)
        c.fill(slot, FIELD)
        c.fill(Outline(Inset(slot, 0.5 * s), 1.0 * s), FIELD_EDGE)

    button_face(c, lay['apply'], s, True)
    button_face(c, lay['restore'], s, False)

    # Device row: black, because device icons paint black around their pictures.
    bx0, by0, bx1, by1 = lay['band']
    band = RoundRect(bx0, by0, bx1, by1, 10 * s)
    c.fill(band, BLACK)
    c.fill(Outline(Inset(band, 0.5 * s), 1.0 * s), hex_colour('1c1f26'))
    button_face(c, lay['exit'], s, False)

    c.fill(Outline(Inset(outline, 0.5 * s), 1.0 * s), hex_colour('2a2e38'))
    c.hard_alpha(outline)
    return c


def message_background():
    w, h = 520, 210
    c = Canvas(w, h)
    c.fill(RoundRect(0, 0, w, h, 0), linear((0, 0), (0, h), CARD_TOP, BG_BOTTOM))
    c.fill(RoundRect(0, 0, w, 48, 0), HEADER)
    c.fill(Strokes([[(0, 48), (w, 48)]], 1.0), RULE)
    c.fill(Strokes([[(0, 48), (160, 48)]], 1.0), linear((0, 48), (160, 48), ACCENT, with_alpha(ACCENT, 0.0)))
    logo_tile(c, 14, 13, 36, 35)
    wordmark(c, 46, 24, 10, 1.6)
    # An information mark left of the text, which the dialog lays out beside it.
    cx, cy = 50.0, 97
    c.glow(Circle(cx, cy, 15), with_alpha(ACCENT, 0.25), 8)
    c.fill(Outline(Circle(cx, cy, 15), 2.2), ACCENT)
    c.fill(Circle(cx, cy - 7, 1.8), ACCENT_HI)
    c.fill(Strokes([[(cx, cy - 2), (cx, cy + 8)]], 3.0), ACCENT_HI)
    # Footer where the buttons sit.
    c.fill(RoundRect(0, 146, w, h, 0), hex_colour('111317'))
    c.fill(Strokes([[(0, 146), (w, 146)]], 1.0), RULE)
    return c


def progress_images():
    w, h = 525, 130
    bar = (50, 97, 482, 106)
    back = Canvas(w, h)
    back.fill(RoundRect(0, 0, w, h, 0), linear((0, 0), (0, h), CARD_TOP, BG_BOTTOM))
    back.fill(RoundRect(0, 0, w, 44, 0), HEADER)
    back.fill(Strokes([[(0, 44), (w, 44)]], 1.0), RULE)
    back.fill(Strokes([[(0, 44), (160, 44)]], 1.0), linear((0, 44), (160, 44), ACCENT, with_alpha(ACCENT, 0.0)))
    back.fill(Outline(Inset(RoundRect(0, 0, w, h, 0), 0.5), 1.0), hex_colour('2a2e38'))
    # A small sync ring left of the bar.
    cx, cy, r = 28, 101.5, 8
    back.fill(Outline(Circle(cx, cy, r), 1.6), hex_colour('2d323c'))
    back.fill(Strokes([arc_points(cx, cy, r, r, -90, 60)], 2.2), ACCENT)
    track = RoundRect(bar[0], bar[1], bar[2], bar[3], 4.5)
    back.fill(Inset(track, -1), hex_colour('262a33'))
    back.fill(track, FIELD)
    for i in range(1, 10):
        x = bar[0] + (bar[2] - bar[0]) * i / 10.0
        back.fill(Strokes([[(x, bar[3] + 6), (x, bar[3] + 9)]], 1.0), hex_colour('2a2e38'))

    # The fill: transparent except the bar, revealed from the left over the background.
    fill = Canvas(w, h)
    fill.glow(Inset(track, 1), with_alpha(ACCENT, 0.45), 5)
    fill.fill(track, linear((bar[0], 0), (bar[2], 0), ACCENT_LO, ACCENT_HI))
    fill.fill(Strokes([[(bar[0] + 4, bar[1] + 2), (bar[2] - 4, bar[1] + 2)]], 1.0),
              with_alpha(hex_colour('ffffff'), 0.25))
    return back, fill


def text_button(pressed):
    w, h = 112, 32
    c = Canvas(w, h)
    button_face(c, (0.5, 0.5, w - 0.5, h - 0.5), 1, pressed)
    return c


def check_box(checked):
    w, h = 19, 20
    c = Canvas(w, h)
    cx, cy = w / 2.0, h / 2.0
    ring = Circle(cx, cy, 7.4)
    c.fill(ring, FIELD)
    if checked:
        c.glow(Circle(cx, cy, 3.5), with_alpha(ACCENT, 0.5), 3)
        c.fill(Outline(Inset(ring, 0.8), 1.6), ACCENT)
        c.fill(Circle(cx, cy, 3.6), linear((cx, cy - 4), (cx, cy + 4), ACCENT_HI, ACCENT))
    else:
        c.fill(Outline(Inset(ring, 0.7), 1.4), hex_colour('4a505d'))
    return c


def close_button(hover):
    side = 28
    c = Canvas(side, side)
    c.fill(RoundRect(0, 0, side, side, 0), HEADER)  # opaque: also drawn without a background
    m, d = side / 2.0, 4.6
    if hover:
        c.fill(RoundRect(2, 2, side - 2, side - 2, 6), ACCENT)
    glyph = Strokes([[(m - d, m - d), (m + d, m + d)], [(m - d, m + d), (m + d, m - d)]], 1.7)
    c.fill(glyph, hex_colour('ffffff') if hover else GLYPH)
    return c


def app_icon():
    images = []
    for side in (16, 24, 32, 48, 64, 256):
        c = Canvas(side, side)
        logo_tile(c, 0, 0, side, side)
        images.append(c)
    return images


# --- main ---------------------------------------------------------------------------------

def write(path, canvas):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write_png(path, canvas)
    print('wrote', os.path.relpath(path, HERE))


def installer_picture():
    """The installer's and uninstaller's welcome and finish picture (164 x 314, the wizard's
    left side): the brand card of the main window on its background."""
    w, h = 164, 314
    c = Canvas(w, h)
    c.fill(RoundRect(0, 0, w, h, 0), linear((0, 0), (0, h), BG_TOP, BG_BOTTOM))
    c.glow(Circle(w / 2.0, 120, 10), with_alpha(ACCENT, 0.08), 120)
    dot_grid(c, (0, 0, w, h), 14, 0.8, with_alpha(LIGHT, 0.05), RoundRect(6, 6, w - 6, h - 6, 0))
    logo_tile(c, 14, 14, 40, 40)
    ecx, ecy = w / 2.0, 124
    sync_emblem(c, ecx, ecy, 52, 0.67)
    cap = 17
    ty = ecy + 52 + 34
    c.fill(lettering('VUNDRO', ecx - text_width('VUNDRO', cap) / 2.0, ty, cap, 2.2), LIGHT)
    cap2 = 9.5
    c.fill(lettering('SYNC', ecx - text_width('SYNC', cap2) / 2.0, ty + cap + 12, cap2, 1.6), ACCENT)
    c.fill(Strokes([[(24, h - 40), (w - 24, h - 40)]], 1.0),
           linear((24, 0), (w - 24, 0), ACCENT, with_alpha(ACCENT, 0.0)))
    for i in range(3):
        c.fill(Circle(ecx + (i - 1) * 10, h - 24, 1.9), ACCENT if i == 1 else with_alpha(LIGHT, 0.25))
    return c


def write_bmp(path, canvas):
    """An uncompressed 24-bit bottom-up BMP, what the installer's wizard pages take."""
    rows = canvas.rgba_rows()
    stride = (canvas.w * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for x in range(canvas.w):
            r, g, b, a = row[4 * x:4 * x + 4]
            line += bytes((b * a // 255, g * a // 255, r * a // 255))
        pixels += line + b'\0' * (stride - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.w, canvas.h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + bytes(pixels))


def write_installer_picture():
    write_bmp(os.path.join(HERE, 'res', 'installer.bmp'), installer_picture())
    print('wrote res/installer.bmp')


def write_app_icon():
    write_ico(os.path.join(PROGRAM, 'appico.ico'), app_icon())
    print('wrote program/appico.ico')


def skin_file(name, draw):
    return name, lambda: write(os.path.join(SKINS, name + '.png'), draw())


OUTPUTS = dict([
    skin_file('main_nr', lambda: main_window(NORMAL)),
    skin_file('main_4k', lambda: main_window(UHD)),
    skin_file('msg_nr', message_background),
    skin_file('progress_nr', lambda: progress_images()[0]),
    skin_file('progress_ov', lambda: progress_images()[1]),
    skin_file('btn_nr', lambda: text_button(False)),
    skin_file('btn_dn', lambda: text_button(True)),
    skin_file('check_nr', lambda: check_box(False)),
    skin_file('check_dn', lambda: check_box(True)),
    skin_file('exit_nr', lambda: close_button(False)),
    skin_file('exit_ov', lambda: close_button(True)),
    ('appico', write_app_icon),
    ('installer', write_installer_picture),
])


def main(argv):
    unknown = [name for name in argv if name not in OUTPUTS]
    if unknown:
        sys.exit('unknown output %s; choose from %s' % (', '.join(unknown), ', '.join(OUTPUTS)))
    for name, run in OUTPUTS.items():
        if not argv or name in argv:
            run()


if __name__ == '__main__':
    main(sys.argv[1:])
