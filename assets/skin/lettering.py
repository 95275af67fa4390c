"""A geometric stroke alphabet for the brand lettering of the skin (only the letters it needs).

Each glyph is (advance width, polylines) in a box whose cap height is 1, y downwards.
"""
from .raster import Strokes, arc_points


def _glyphs():
    g = {}
    g['V'] = (0.86, [[(0, 0), (0.43, 1), (0.86, 0)]])
    g['U'] = (0.78, [[(0, 0), (0, 0.61)] + arc_points(0.39, 0.61, 0.39, 0.39, 180, 0)[1:] + [(0.78, 0)]])
    g['N'] = (0.78, [[(0, 1), (0, 0), (0.78, 1), (0.78, 0)]])
    g['D'] = (0.82, [[(0.32, 0), (0, 0), (0, 1), (0.32, 1)]
                     + arc_points(0.32, 0.5, 0.5, 0.5, 90, -90)[1:-1] + [(0.32, 0)]])
    g['R'] = (0.76, [[(0, 1), (0, 0), (0.44, 0)] + arc_points(0.44, 0.27, 0.27, 0.27, -90, 90)[1:]
                     + [(0, 0.54)], [(0.38, 0.54), (0.76, 1)]])
    g['O'] = (1.0, [arc_points(0.5, 0.5, 0.5, 0.5, 0, 360, 60)])
    g['S'] = (0.74, [arc_points(0.37, 0.25, 0.35, 0.25, -20, -270)
                     + arc_points(0.37, 0.75, 0.35, 0.25, -90, 160)[1:]])
    g['Y'] = (0.84, [[(0, 0), (0.42, 0.52), (0.84, 0)], [(0.42, 0.52), (0.42, 1)]])
    g['C'] = (0.92, [arc_points(0.52, 0.5, 0.52, 0.5, -45, -315)])
    return g


GLYPHS = _glyphs()
SPACING = 0.3   # between letters, in cap heights
WORD_GAP = 0.55


def text_width(text, cap):
    width = 0.0
    for i, ch in enumerate(text):
        if ch == ' ':
            width += WORD_GAP * cap
            continue
        width += GLYPHS[ch][0] * cap
        if i + 1 < len(text) and text[i + 1] != ' ':
            width += SPACING * cap
    return width


def polylines(text, x, y, cap):
    """Polylines of the text with its top-left corner at (x, y)."""
    out = []
    pen = x
    for ch in text:
        if ch == ' ':
            pen += (WORD_GAP - SPACING) * cap
            continue
        advance, lines = GLYPHS[ch]
        for line in lines:
            out.append([(pen + px * cap, y + py * cap) for px, py in line])
        pen += (advance + SPACING) * cap
    return out


def lettering(text, x, y, cap, stroke):
    """One shape for a word (drawn as one, so crossing strokes do not add up)."""
    return Strokes(polylines(text, x, y, cap), stroke)
