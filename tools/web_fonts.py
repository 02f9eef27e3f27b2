#!/usr/bin/env python3
"""The page's fonts: Unifont cut down to the characters the game can show.

    /usr/bin/python3 tools/web_fonts.py --assets assets --fonts /usr/share/fonts/opentype/unifont --out DIR

The whole of Unifont is two 5 MB faces, nearly all of it Han characters no text uses. The page
ships only the glyphs of the game's texts: every string of every table, scene and prefab under
assets/ (the texts of local.json in their four languages among them), printable ASCII (the
numbers and signs the code writes around them) and U+FFFD (what the font draws for a character
it lacks). A new text brings its characters by itself the next time the page is built.

A character that Unifont itself lacks fails the build, naming the file, the place in it, the text
and the character: on screen it would be a replacement box. The desktop keeps reading the
system's full faces.

Writes DIR/unifont.otf and DIR/unifont_jp.otf (the Japanese glyph forms, for the CJK characters
only: the game draws everything else from the standard face) and DIR/characters.txt (the
characters kept, for whoever wonders why one is there or not).
"""
import argparse
import json
import logging
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# What the code writes around the texts: numbers, signs, the separators of composed texts.
PRINTABLE_ASCII = {chr(c) for c in range(0x20, 0x7F)}
REPLACEMENT = "\uFFFD"
FACES = ("unifont.otf", "unifont_jp.otf")


def is_control(c):
    code = ord(c)
    return code < 0x20 or 0x7F <= code <= 0x9F


def is_cjk(c):
    """The characters the game takes from the Japanese face (engine/text/font.cpp, isCjk)."""
    code = ord(c)
    ranges = [(0x1100, 0x11FF), (0x2E80, 0x303F), (0x3040, 0x30FF), (0x31F0, 0x31FF), (0xFF66, 0xFF9F),
              (0x3100, 0x31EF), (0x3200, 0x4DBF), (0x4E00, 0x9FFF), (0xA960, 0xA97F), (0xAC00, 0xD7AF),
              (0xF900, 0xFAFF), (0xFE30, 0xFE4F), (0xFF00, 0xFF65), (0xFFA0, 0xFFEF), (0x20000, 0x3FFFF)]
    return any(lo <= code <= hi for lo, hi in ranges)


def strings_of(value, where):
    """(place, text) for every string value inside a JSON document, the place as a JSON pointer."""
    if isinstance(value, str):
        yield where, value
    elif isinstance(value, dict):
        for name, item in value.items():
            yield from strings_of(item, f"{where}/{name}")
    elif isinstance(value, list):
        for index, item in enumerate(value):
            yield from strings_of(item, f"{where}/{index}")


def game_texts(assets):
    """(file, place, text) for every string the resources hold."""
    for folder, dirs, files in os.walk(assets):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(".json"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                document = json.load(f)
            for place, text in strings_of(document, ""):
                yield os.path.relpath(path, os.path.dirname(os.path.abspath(assets))), place or "/", text


def characters_of(texts):
    wanted = set(PRINTABLE_ASCII) | {REPLACEMENT}
    for _, _, text in texts:
        wanted.update(c for c in text if not is_control(c))
    return wanted


def missing_glyphs(texts, cmap):
    """One line per character Unifont lacks, with the first text that holds it."""
    seen = set()
    lines = []
    for path, place, text in texts:
        for c in text:
            if is_control(c) or ord(c) in cmap or c in seen:
                continue
            seen.add(c)
            lines.append(f"{path} {place}: {text!r} holds U+{ord(c):04X} {c!r}, which Unifont has no glyph for")
    return lines


def subset_face(source, target, characters):
    options = subset.Options()
    options.layout_features = []  # the game lays text out itself, glyph by glyph
    options.drop_tables += ["GSUB", "GPOS"]
    options.name_IDs = ["*"]  # the font's names and its licence stay with it
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.hinting = False  # outlines on a pixel grid, rasterised without hints
    options.prune_unicode_ranges = False  # this fontTools cannot write Unifont's range bits back
    # The source's own timestamps: the same texts give the same bytes (the page's version).
    font = TTFont(source, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(ord(c) for c in characters))
    subsetter.subset(font)
    font.save(target)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--assets", required=True, help="the game's resources")
    parser.add_argument("--fonts", required=True, help="the folder of fonts-unifont's faces")
    parser.add_argument("--out", required=True, help="where the cut faces go")
    args = parser.parse_args()
    logging.getLogger("fontTools").setLevel(logging.ERROR)  # Unifont's 1970s dates are no news

    texts = list(game_texts(args.assets))
    standard = os.path.join(args.fonts, FACES[0])
    missing = missing_glyphs(texts, TTFont(standard).getBestCmap())
    if missing:
        sys.exit("the page's font cannot show these texts:\n  " + "\n  ".join(missing))
    characters = characters_of(texts)

    os.makedirs(args.out, exist_ok=True)
    subset_face(standard, os.path.join(args.out, FACES[0]), characters)
    subset_face(os.path.join(args.fonts, FACES[1]), os.path.join(args.out, FACES[1]),
                {c for c in characters if is_cjk(c)} | {REPLACEMENT})
    with open(os.path.join(args.out, "characters.txt"), "w", encoding="utf-8") as f:
        f.write("".join(sorted(characters)) + "\n")


if __name__ == "__main__":
    main()
