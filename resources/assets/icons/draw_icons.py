#!/usr/bin/env python3
"""Draws the program's small PNG icons from plain shapes (run by hand; the
PNG files are committed). Each icon is a list of shapes on a 64x64 canvas,
rendered with 4x4 supersampling."""
import math, struct, sys, zlib, os

SIZE = 64
SS = 4

def png(path, pixels):
    raw = b''.join(b'\x00' + bytes(sum(row, ())) for row in pixels)
    def chunk(tag, data):
        c = struct.pack('>I', len(data)) + tag + data
        return c + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))

def inside(shape, x, y):
    kind = shape[0]
    if kind == 'circle':
        _, cx, cy, r = shape[:4]
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == 'ring':
        _, cx, cy, r, w = shape[:5]
        d = math.hypot(x - cx, y - cy)
        return r - w <= d <= r
    if kind == 'rect':
        _, x0, y0, x1, y1 = shape[:5]
        return x0 <= x <= x1 and y0 <= y <= y1
    if kind == 'ellipse':
        _, cx, cy, rx, ry = shape[:5]
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1
    if kind == 'poly':
        pts = shape[1]
        n = len(pts); c = False; j = n - 1
        for i in range(n):
            xi, yi = pts[i]; xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    raise ValueError(kind)

def render(shapes):
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    colour = None
                    for shape in shapes:
                        if inside(shape, x, y):
                            colour = shape[-1]
                    if colour:
                        acc[0] += colour[0]; acc[1] += colour[1]; acc[2] += colour[2]; acc[3] += 255
            n = SS * SS
            a = acc[3] // n
            if a:
                row.append((acc[0] * 255 // acc[3], acc[1] * 255 // acc[3], acc[2] * 255 // acc[3], a))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels

NAVY = (0, 32, 96)
YELLOW = (250, 196, 30)
GREY = (120, 120, 130)
WHITE = (255, 255, 255)
GREEN = (40, 150, 80)
BLUE = (50, 110, 200)

def gear(cx, cy, r, teeth, colour):
    """Outline of a gear wheel: teeth as steps between an outer and inner radius."""
    pts = []
    steps = teeth * 4
    for i in range(steps):
        a0 = 2 * math.pi * i / steps
        a1 = 2 * math.pi * (i + 1) / steps
        rad = r if i % 4 in (0, 1) else r * 0.78
        pts.append((cx + rad * math.cos(a0), cy + rad * math.sin(a0)))
        pts.append((cx + rad * math.cos(a1), cy + rad * math.sin(a1)))
    return ('poly', pts, colour)

def cylinder(x0, y0, x1, y1, colour, top):
    """A database drum: body, bottom rim and a lighter top."""
    cx, rx, ry = (x0 + x1) / 2, (x1 - x0) / 2, 6
    return [('ellipse', cx, y1, rx, ry, colour), ('rect', x0, y0, x1, y1, colour), ('ellipse', cx, y0, rx, ry, top)]

ICONS = {
    'connexion-bd': [
        ('rect', 14, 12, 42, 40, BLUE),
        ('ellipse', 28, 40, 14, 5, BLUE),
        ('ellipse', 28, 12, 14, 5, (120, 170, 240)),
        ('rect', 14, 22, 42, 23, WHITE),
        ('rect', 14, 31, 42, 32, WHITE),
        ('rect', 27, 44, 29, 54, GREY),
        ('rect', 12, 53, 52, 55, GREY),
        ('circle', 50, 54, 5, NAVY),
    ],
    'api': [
        ('ring', 32, 32, 22, 6, NAVY),
        ('rect', 29, 4, 35, 16, NAVY),
        ('rect', 29, 48, 35, 60, NAVY),
        ('rect', 4, 29, 16, 35, NAVY),
        ('rect', 48, 29, 60, 35, NAVY),
        ('circle', 32, 32, 8, BLUE),
    ],
    'backup': [
        ('ring', 32, 32, 24, 6, GREEN),
        ('poly', [(32, 2), (44, 8), (32, 16)], GREEN),
        ('rect', 22, 24, 42, 44, NAVY),
        ('rect', 26, 24, 38, 31, WHITE),
        ('rect', 26, 36, 38, 44, (200, 210, 230)),
    ],
    'kartelese': [
        ('rect', 8, 30, 56, 58, GREY),
        ('rect', 14, 6, 50, 40, BLUE),
        ('rect', 19, 12, 29, 21, YELLOW),
        ('rect', 14, 28, 50, 30, WHITE),
        ('rect', 8, 38, 56, 40, NAVY),
        ('circle', 48, 50, 3, GREEN),
    ],
    'folder-o': [
        ('poly', [(6, 12), (26, 12), (31, 18), (58, 18), (58, 52), (6, 52)], NAVY),
        ('rect', 10, 23, 54, 48, WHITE),
    ],
    'pencil': [
        ('poly', [(42, 10), (54, 22), (22, 54), (10, 42)], BLUE),
        ('poly', [(47, 5), (59, 17), (54, 22), (42, 10)], GREY),
        ('poly', [(10, 42), (22, 54), (5, 59)], YELLOW),
    ],
    'database': cylinder(12, 14, 52, 50, BLUE, NAVY),
    'coche': [
        ('circle', 32, 32, 28, GREEN),
        ('poly', [(16, 32), (22, 26), (29, 33), (44, 17), (50, 23), (29, 44)], WHITE),
    ],
    'logout-db': cylinder(4, 16, 34, 50, GREY, NAVY) + [
        ('poly', [(34, 29), (46, 29), (46, 19), (60, 33), (46, 47), (46, 37), (34, 37)], BLUE),
    ],
    'anmelden': cylinder(28, 16, 60, 50, BLUE, NAVY) + [
        ('poly', [(2, 29), (14, 29), (14, 19), (28, 33), (14, 47), (14, 37), (2, 37)], GREEN),
    ],
    'plus': [
        ('circle', 32, 32, 28, BLUE),
        ('rect', 28, 14, 36, 50, WHITE),
        ('rect', 14, 28, 50, 36, WHITE),
    ],
    'quick': [
        ('poly', [(38, 3), (12, 36), (29, 36), (22, 61), (52, 24), (35, 24), (44, 3)], YELLOW),
    ],
    'setting': [
        gear(32, 32, 28, 8, NAVY),
        ('circle', 32, 32, 10, WHITE),
    ],
    'engrenages': [
        gear(24, 38, 22, 8, NAVY),
        ('circle', 24, 38, 8, WHITE),
        gear(47, 17, 15, 6, BLUE),
        ('circle', 47, 17, 5, WHITE),
    ],
    'documentation': [
        ('poly', [(12, 4), (42, 4), (54, 16), (54, 60), (12, 60)], NAVY),
        ('poly', [(16, 8), (40, 8), (50, 18), (50, 56), (16, 56)], WHITE),
        ('rect', 22, 24, 44, 27, GREY),
        ('rect', 22, 33, 44, 36, GREY),
        ('rect', 22, 42, 38, 45, GREY),
    ],
    'exportation': [
        ('poly', [(6, 6), (32, 6), (40, 14), (40, 58), (6, 58)], NAVY),
        ('poly', [(10, 10), (30, 10), (36, 16), (36, 54), (10, 54)], WHITE),
        ('rect', 15, 22, 30, 25, GREY),
        ('rect', 15, 31, 30, 34, GREY),
        ('poly', [(26, 38), (46, 38), (46, 28), (62, 42), (46, 56), (46, 46), (26, 46)], GREEN),
    ],
    'download': [
        ('rect', 8, 46, 56, 58, NAVY),
        ('rect', 14, 46, 50, 51, WHITE),
        ('poly', [(26, 4), (38, 4), (38, 26), (50, 26), (32, 46), (14, 26), (26, 26)], BLUE),
    ],
    'idee-de-genie': [
        ('circle', 32, 26, 18, YELLOW),
        ('poly', [(22, 36), (42, 36), (38, 48), (26, 48)], YELLOW),
        ('rect', 25, 49, 39, 53, GREY),
        ('rect', 26, 55, 38, 59, GREY),
        ('rect', 30, 18, 34, 40, (255, 240, 170)),
    ],
}

if __name__ == '__main__':
    out = os.path.dirname(os.path.abspath(__file__))
    names = sys.argv[1:] or list(ICONS)
    for name in names:
        png(os.path.join(out, name + '.png'), render(ICONS[name]))
