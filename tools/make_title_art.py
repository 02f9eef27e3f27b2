#!/usr/bin/env python3
"""Writes the title logo's three pieces as pixel-art grids: assets/art/rigmo/title.txt.

The words are drawn from a small block font at twice its size, shaded gold from the top, with a
plum extrusion below and an ink outline; the crest is a steel shield with the statue on it.
Run it again after changing the font or the crest; the game reads only the text file.
"""
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "assets/art/rigmo/title.txt"

FONT = {
    "I": ["######", "######", "..##..", "..##..", "..##..", "..##..", "..##..", "######", "######"],
    "D": ["#####.", "######", "##..##", "##..##", "##..##", "##..##", "##..##", "######", "#####."],
    "O": [".####.", "######", "##..##", "##..##", "##..##", "##..##", "##..##", "######", ".####."],
    "L": ["##....", "##....", "##....", "##....", "##....", "##....", "##....", "######", "######"],
    "G": [".#####", "######", "##....", "##....", "##.###", "##.###", "##..##", "######", ".####."],
    "U": ["##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "######", ".####."],
    "A": [".####.", "######", "##..##", "##..##", "######", "######", "##..##", "##..##", "##..##"],
    "R": ["#####.", "######", "##..##", "##..##", "######", "#####.", "##.##.", "##..##", "##..##"],
}
SCALE = 2
GAP = 2  # art pixels between letters, before the outline


def blank(w, h):
    return [["."] * w for _ in range(h)]


def word_mask(text):
    glyph_w, glyph_h = 6 * SCALE, 9 * SCALE
    w = len(text) * glyph_w + (len(text) - 1) * GAP
    mask = [[False] * w for _ in range(glyph_h)]
    for i, ch in enumerate(text):
        for y, row in enumerate(FONT[ch]):
            for x, c in enumerate(row):
                if c != "#":
                    continue
                for dy in range(SCALE):
                    for dx in range(SCALE):
                        mask[y * SCALE + dy][i * (glyph_w + GAP) + x * SCALE + dx] = True
    return mask


def outlined(grid):
    """Adds a one-pixel ink outline around everything drawn, growing the grid by one on each side."""
    h, w = len(grid), len(grid[0])
    out = blank(w + 2, h + 2)
    for y in range(h):
        for x in range(w):
            out[y + 1][x + 1] = grid[y][x]
    for y in range(h + 2):
        for x in range(w + 2):
            if out[y][x] != ".":
                continue
            near = any(
                0 <= y + dy < h + 2 and 0 <= x + dx < w + 2 and out[y + dy][x + dx] not in (".", "0")
                for dy in (-1, 0, 1) for dx in (-1, 0, 1))
            if near:
                out[y][x] = "0"
    return out


def word_art(text):
    mask = word_mask(text)
    h, w = len(mask), len(mask[0])
    depth = 2
    grid = blank(w, h + depth)
    # The extrusion first, so the face covers it.
    for y in range(h):
        for x in range(w):
            if mask[y][x]:
                for d in range(1, depth + 1):
                    grid[y + d][x] = "1" if d == depth else "2"
    for y in range(h):
        shade = "c" if y == 0 else "4" if y < h * 0.55 else "3"
        for x in range(w):
            if mask[y][x]:
                top_edge = y == 0 or not mask[y - 1][x]
                grid[y][x] = "c" if top_edge else shade
    return outlined(grid)


def read_sprite(path, name):
    lines, on = [], False
    for line in path.read_text().splitlines():
        if line.startswith("sprite "):
            on = line.split()[1] == name
            continue
        if on:
            if not line.strip():
                if lines:
                    break
                continue
            if line.startswith("#") or line.startswith("pivot") or line.startswith("border"):
                continue
            lines.append(line)
    return lines


def crest_art():
    w, h = 60, 66
    grid = blank(w, h)
    cx = (w - 1) / 2

    def inside(x, y, inset):
        # A shield: straight sides down two thirds of the way, then curving to a point.
        top, straight = inset, h * 0.6
        half = (w / 2 - 1) - inset
        if y < top or y > h - 1 - inset:
            return False
        if y <= straight:
            return abs(x - cx) <= half
        t = (y - straight) / (h - 1 - inset - straight)
        return abs(x - cx) <= half * (1 - t * t)

    for y in range(h):
        for x in range(w):
            if inside(x, y, 0):
                grid[y][x] = "e"
            if inside(x, y, 2):
                grid[y][x] = "d"
            if inside(x, y, 3):
                grid[y][x] = "c" if y == 3 else "d"
            if inside(x, y, 5):
                grid[y][x] = "f"
            if inside(x, y, 6):
                grid[y][x] = "9" if y < h * 0.35 else "8"
    # Gold studs on the rim.
    for sx, sy in ((5, 5), (w - 6, 5), (5, int(h * 0.55)), (w - 6, int(h * 0.55))):
        grid[sy][sx] = "4"
    statue = read_sprite(ROOT / "assets/art/rigmo/statue.txt", "statue")
    sh, sw = len(statue), len(statue[0])
    ox, oy = (w - sw) // 2, h - 8 - sh
    for y, row in enumerate(statue):
        for x, c in enumerate(row):
            if c != "." and 0 <= oy + y < h:
                grid[oy + y][ox + x] = c
    return outlined(grid)


def write(parts):
    out = ["# The title logo, written by tools/make_title_art.py: the two words fly in from the",
           "# sides and the crest drops between them when the home screen opens.", ""]
    for name, pivot, grid, comment in parts:
        out.append("# " + comment)
        out.append("sprite " + name)
        out.append("pivot " + pivot)
        out.extend("".join(row) for row in grid)
        out.append("")
    OUT.write_text("\n".join(out))


if __name__ == "__main__":
    # The words stand on their inner ends, so each lands flush against the crest.
    write([("titleIdol", "right", word_art("IDOL"), "The left word."),
           ("titleGuard", "left", word_art("GUARD"), "The right word."),
           ("titleCrest", "center", crest_art(), "The shield between them, with the statue on it.")])
    print("wrote", OUT.relative_to(ROOT))
