"""A small anti-aliased rasteriser for the skin generator: shapes given by signed distance,
painted into a premultiplied RGBA float canvas, written as PNG or ICO.

Python standard library only, so that anyone can regenerate the skin without extra tools.
Distances are in pixels, negative inside a shape; a pixel is sampled at its centre.
"""
import math
import struct
import zlib
from array import array


def clamp01(v):
    return 0.0 if v < 0.0 else (1.0 if v > 1.0 else v)


def hex_colour(text, alpha=1.0):
    text = text.lstrip('#')
    return (int(text[0:2], 16) / 255.0, int(text[2:4], 16) / 255.0, int(text[4:6], 16) / 255.0, alpha)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


# --- shapes -------------------------------------------------------------------------------

class Shape:
    """bbox is (x0, y0, x1, y1) in pixels; dist(x, y) the signed distance at a point."""
    bbox = (0, 0, 0, 0)

    def dist(self, x, y):
        raise NotImplementedError

    def grown(self, margin):
        x0, y0, x1, y1 = self.bbox
        return (x0 - margin, y0 - margin, x1 + margin, y1 + margin)


class RoundRect(Shape):
    def __init__(self, x0, y0, x1, y1, radius):
        self.cx, self.cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
        self.hx, self.hy = (x1 - x0) / 2.0, (y1 - y0) / 2.0
        self.r = min(radius, self.hx, self.hy)
        self.bbox = (x0 - 1, y0 - 1, x1 + 1, y1 + 1)

    def dist(self, x, y):
        qx = abs(x - self.cx) - self.hx + self.r
        qy = abs(y - self.cy) - self.hy + self.r
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - self.r


class Ellipse(Shape):
    """Approximate distance; good enough for edges of moderate eccentricity."""
    def __init__(self, cx, cy, rx, ry):
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry
        self.bbox = (cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1)

    def dist(self, x, y):
        u, v = (x - self.cx) / self.rx, (y - self.cy) / self.ry
        k = math.hypot(u, v)
        if k == 0.0:
            return -min(self.rx, self.ry)
        # Scale by the gradient length so that the edge is one pixel wide everywhere.
        gx, gy = u / self.rx, v / self.ry
        return (k - 1.0) * k / math.hypot(gx, gy)


class Circle(Ellipse):
    def __init__(self, cx, cy, r):
        super().__init__(cx, cy, r, r)

    def dist(self, x, y):
        return math.hypot(x - self.cx, y - self.cy) - self.rx


class Outline(Shape):
    """The band of the given width centred on another shape's edge."""
    def __init__(self, shape, width):
        self.shape, self.half = shape, width / 2.0
        self.bbox = shape.grown(self.half + 1)

    def dist(self, x, y):
        return abs(self.shape.dist(x, y)) - self.half


class Inset(Shape):
    """Another shape moved inwards (positive amount) or outwards (negative)."""
    def __init__(self, shape, amount):
        self.shape, self.amount = shape, amount
        self.bbox = shape.grown(max(-amount, 0) + 1)

    def dist(self, x, y):
        return self.shape.dist(x, y) + self.amount


class Strokes(Shape):
    """Polylines drawn with round caps and joins; one shape, so overlaps do not add up."""
    def __init__(self, polylines, width):
        self.half = width / 2.0
        self.segs = []
        xs, ys = [], []
        for line in polylines:
            for (ax, ay), (bx, by) in zip(line, line[1:]):
                dx, dy = bx - ax, by - ay
                self.segs.append((ax, ay, dx, dy, dx * dx + dy * dy))
            for px, py in line:
                xs.append(px)
                ys.append(py)
        m = self.half + 1
        self.bbox = (min(xs) - m, min(ys) - m, max(xs) + m, max(ys) + m)

    def dist(self, x, y):
        best = 1e18
        for ax, ay, dx, dy, ll in self.segs:
            px, py = x - ax, y - ay
            t = (px * dx + py * dy) / ll if ll else 0.0
            t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
            ex, ey = px - t * dx, py - t * dy
            d = ex * ex + ey * ey
            if d < best:
                best = d
        return math.sqrt(best) - self.half


class Polygon(Shape):
    """A convex polygon, points in either order."""
    def __init__(self, points):
        points = list(points)
        area = sum(ax * by - bx * ay for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]))
        if area < 0:
            points.reverse()  # the normals below need clockwise order on screen (y downwards)
        self.edges = []
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            length = math.hypot(bx - ax, by - ay)
            # Outward normal of a clockwise (screen) polygon.
            self.edges.append((ax, ay, (by - ay) / length, -(bx - ax) / length))
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.bbox = (min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1)

    def dist(self, x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in self.edges)


class Union(Shape):
    def __init__(self, *shapes):
        self.shapes = shapes
        self.bbox = (min(s.bbox[0] for s in shapes), min(s.bbox[1] for s in shapes),
                     max(s.bbox[2] for s in shapes), max(s.bbox[3] for s in shapes))

    def dist(self, x, y):
        return min(s.dist(x, y) for s in self.shapes)


class Subtract(Shape):
    def __init__(self, shape, cut):
        self.shape, self.cut = shape, cut
        self.bbox = shape.bbox

    def dist(self, x, y):
        return max(self.shape.dist(x, y), -self.cut.dist(x, y))


class Intersect(Shape):
    def __init__(self, a, b):
        self.a, self.b = a, b
        self.bbox = (max(a.bbox[0], b.bbox[0]), max(a.bbox[1], b.bbox[1]),
                     min(a.bbox[2], b.bbox[2]), min(a.bbox[3], b.bbox[3]))

    def dist(self, x, y):
        return max(self.a.dist(x, y), self.b.dist(x, y))


def arc_points(cx, cy, rx, ry, start_deg, end_deg, steps=None):
    """Points along an elliptic arc; angles in degrees, clockwise on screen (y down)."""
    if steps is None:
        steps = max(6, int(abs(end_deg - start_deg) / 6))
    out = []
    for i in range(steps + 1):
        t = math.radians(start_deg + (end_deg - start_deg) * i / steps)
        out.append((cx + rx * math.cos(t), cy + ry * math.sin(t)))
    return out


# --- paints -------------------------------------------------------------------------------

def linear(p0, p1, c0, c1):
    """A gradient along the line p0 -> p1, clamped at both ends."""
    (x0, y0), (x1, y1) = p0, p1
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy

    def paint(x, y):
        t = clamp01(((x - x0) * dx + (y - y0) * dy) / ll)
        return mix(c0, c1, t)
    return paint


def radial(cx, cy, r, c0, c1):
    def paint(x, y):
        return mix(c0, c1, clamp01(math.hypot(x - cx, y - cy) / r))
    return paint


# --- canvas -------------------------------------------------------------------------------

class Canvas:
    """Premultiplied RGBA, one float array per channel."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        n = width * height
        self.r = array('f', bytes(4 * n))
        self.g = array('f', bytes(4 * n))
        self.b = array('f', bytes(4 * n))
        self.a = array('f', bytes(4 * n))

    def _blend(self, i, cr, cg, cb, ca):
        # Source over destination; the colour is straight, ca its final opacity.
        k = 1.0 - ca
        self.r[i] = cr * ca + self.r[i] * k
        self.g[i] = cg * ca + self.g[i] * k
        self.b[i] = cb * ca + self.b[i] * k
        self.a[i] = ca + self.a[i] * k

    def _span(self, box):
        x0, y0, x1, y1 = box
        return (max(0, int(math.floor(x0))), max(0, int(math.floor(y0))),
                min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1))))

    def fill(self, shape, paint, opacity=1.0, clip=None):
        """Paints a shape; paint is an (r, g, b, a) tuple or a function of the pixel centre."""
        x0, y0, x1, y1 = self._span(shape.bbox)
        const = None if callable(paint) else paint
        w = self.w
        for y in range(y0, y1):
            py = y + 0.5
            row = y * w
            for x in range(x0, x1):
                px = x + 0.5
                cover = 0.5 - shape.dist(px, py)
                if cover <= 0.0:
                    continue
                if clip is not None:
                    cover = min(cover, 0.5 - clip.dist(px, py))
                    if cover <= 0.0:
                        continue
                if cover > 1.0:
                    cover = 1.0
                cr, cg, cb, ca = const if const else paint(px, py)
                a = ca * cover * opacity
                if a > 0.0:
                    self._blend(row + x, cr, cg, cb, a)

    def glow(self, shape, colour, radius, strength=1.0, clip=None):
        """A soft light around (and inside) a shape, fading out over about radius pixels."""
        x0, y0, x1, y1 = self._span(shape.grown(radius * 3))
        cr, cg, cb, ca = colour
        w = self.w
        for y in range(y0, y1):
            py = y + 0.5
            row = y * w
            for x in range(x0, x1):
                px = x + 0.5
                d = shape.dist(px, py)
                a = ca * strength * (1.0 if d <= 0 else math.exp(-(d / radius) ** 2))
                if a < 0.002:
                    continue
                if clip is not None:
                    c = 0.5 - clip.dist(px, py)
                    if c <= 0.0:
                        continue
                    a *= min(c, 1.0)
                self._blend(row + x, cr, cg, cb, a)

    def paste(self, other, ox, oy):
        """Composites another canvas over this one at (ox, oy)."""
        for y in range(other.h):
            ty = y + oy
            if not 0 <= ty < self.h:
                continue
            for x in range(other.w):
                tx = x + ox
                if not 0 <= tx < self.w:
                    continue
                j = y * other.w + x
                a = other.a[j]
                if a <= 0.0:
                    continue
                i = ty * self.w + tx
                k = 1.0 - a
                self.r[i] = other.r[j] + self.r[i] * k
                self.g[i] = other.g[j] + self.g[i] * k
                self.b[i] = other.b[j] + self.b[i] * k
                self.a[i] = a + self.a[i] * k

    def crop(self, x0, y0, x1, y1):
        out = Canvas(x1 - x0, y1 - y0)
        for y in range(y0, y1):
            src = y * self.w + x0
            dst = (y - y0) * out.w
            n = x1 - x0
            out.r[dst:dst + n] = self.r[src:src + n]
            out.g[dst:dst + n] = self.g[src:src + n]
            out.b[dst:dst + n] = self.b[src:src + n]
            out.a[dst:dst + n] = self.a[src:src + n]
        return out

    def hard_alpha(self, shape):
        """Makes the alpha binary along a shape's edge: partly covered pixels turn opaque with
        their colour darkened by the coverage, pixels outside turn fully transparent. A window
        shaped by a key colour then has no half-transparent fringe, and without shaping the
        edge still looks smooth against the black that the window shows there."""
        for y in range(self.h):
            py = y + 0.5
            row = y * self.w
            for x in range(self.w):
                cover = clamp01(0.5 - shape.dist(x + 0.5, py))
                if cover >= 1.0:
                    continue
                i = row + x
                if cover <= 0.0:
                    self.r[i] = self.g[i] = self.b[i] = self.a[i] = 0.0
                    continue
                # Premultiplied colour over black at this coverage, then opaque.
                self.r[i] *= cover
                self.g[i] *= cover
                self.b[i] *= cover
                self.a[i] = 1.0

    def rgba_rows(self, dither=True):
        """Rows of straight 8-bit RGBA bytes; ordered dithering hides banding in gradients."""
        bayer = (0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5)
        rows = []
        for y in range(self.h):
            out = bytearray(self.w * 4)
            row = y * self.w
            for x in range(self.w):
                i = row + x
                a = self.a[i]
                o = x * 4
                if a <= 0.0:
                    continue
                noise = (bayer[(y & 3) * 4 + (x & 3)] + 0.5) / 16.0 if dither else 0.5
                inv = 255.0 / a
                out[o] = min(255, int(self.r[i] * inv + noise))
                out[o + 1] = min(255, int(self.g[i] * inv + noise))
                out[o + 2] = min(255, int(self.b[i] * inv + noise))
                out[o + 3] = min(255, int(a * 255.0 + 0.5))
            rows.append(bytes(out))
        return rows


# --- files --------------------------------------------------------------------------------

def _chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def _filter_rows(rows, bpp=4):
    """Per row the cheaper of the None, Sub and Up filters (sum of absolute values)."""
    out = bytearray()
    prev = bytes(len(rows[0])) if rows else b''
    for row in rows:
        n = len(row)
        sub = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(n))
        up = bytes((row[i] - prev[i]) & 0xFF for i in range(n))

        def cost(data):
            return sum(v if v < 128 else 256 - v for v in data)
        best = min(((cost(row), 0, row), (cost(sub), 1, sub), (cost(up), 2, up)), key=lambda t: t[0])
        out.append(best[1])
        out += best[2]
        prev = row
    return bytes(out)


def png_bytes(canvas, dither=True):
    rows = canvas.rgba_rows(dither)
    header = struct.pack('>IIBBBBB', canvas.w, canvas.h, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b'\x89PNG\r\n\x1a\n' + _chunk(b'IHDR', header)
            + _chunk(b'IDAT', zlib.compress(_filter_rows(rows), 9)) + _chunk(b'IEND', b''))


def write_png(path, canvas, dither=True):
    with open(path, 'wb') as f:
        f.write(png_bytes(canvas, dither))


def _ico_dib(canvas):
    """A 32-bit icon image: BGRA rows bottom-up, followed by an all-zero AND mask."""
    w, h = canvas.w, canvas.h
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(canvas.rgba_rows(dither=False)):
        for x in range(w):
            r, g, b, a = row[x * 4:x * 4 + 4]
            pixels += bytes((b, g, r, a))
    mask = bytes(((w + 31) // 32) * 4 * h)
    return header + bytes(pixels) + mask


def write_ico(path, canvases):
    """Sizes up to 128 as classic DIB entries (read by every loader), larger ones as PNG."""
    images = [(c, png_bytes(c, dither=False) if c.w > 128 else _ico_dib(c)) for c in canvases]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in images:
        side = lambda v: 0 if v >= 256 else v
        out += struct.pack('<BBBBHHII', side(c.w), side(c.h), 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(data for _, data in images))
