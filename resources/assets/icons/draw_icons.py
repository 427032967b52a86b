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

ICONS = {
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
