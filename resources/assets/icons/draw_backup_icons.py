#!/usr/bin/env python3
"""Draws the icons of the backup page with the shapes of draw_icons.py (run by
hand; the PNG files are committed)."""
import math, os
from draw_icons import png, render, gear, cylinder, NAVY, BLUE, GREEN, WHITE

def arc_arrow(cx, cy, r, w, start, end, colour, steps=48):
    """A thick arc from start to end degrees (clockwise on screen), as a polygon."""
    outer, inner = [], []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        outer.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        inner.append((cx + (r - w) * math.cos(a), cy + (r - w) * math.sin(a)))
    return ('poly', outer + inner[::-1], colour)

ICONS = {
    # Setting up: a gear with a database drum in its middle.
    'config': [
        gear(32, 32, 29, 10, NAVY),
        ('circle', 32, 32, 17, WHITE),
    ] + cylinder(24, 25, 40, 39, BLUE, (120, 170, 240)),
    # Restoring: a drum with an arrow turning back around it.
    'system-status': [
        arc_arrow(32, 32, 28, 6, 200, 480, GREEN),
        ('poly', [(4, 24), (18, 16), (19, 32)], GREEN),
    ] + cylinder(22, 24, 42, 42, NAVY, BLUE),
}

if __name__ == '__main__':
    out = os.path.dirname(os.path.abspath(__file__))
    for name, shapes in ICONS.items():
        png(os.path.join(out, name + '.png'), render(shapes))
