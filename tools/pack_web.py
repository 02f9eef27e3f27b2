#!/usr/bin/env python3
"""Makes the linked page (build-web/) an installable app and precompresses it.

    /usr/bin/python3 tools/pack_web.py --page build-web --assets assets

Run by the web build after every link of the page:

- manifest.webmanifest from app/web/manifest.webmanifest, and the icons it names (and
  favicon.ico), drawn from the game's own art (the title's crest, assets/art/rigmo/title.txt) at a whole number of pixels per
  art pixel on the game's ink colour; a "maskable" icon keeps the crest inside the circle a phone
  may cut it to.
- sw.js from app/web/sw.js: the service worker, with the files it keeps and the build's version
  (a digest of those files, so any change to them is a new version and nothing else is).
- every file of the page beside its gzip (.gz) and brotli (.br) forms, for a server that sends
  a browser the compressed form it accepts (docs/web.md).
"""
import argparse
import gzip
import hashlib
import json
import math
import os

import brotli
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WEB = os.path.join(ROOT, "app", "web")
PAGE_FILES = ["index.html", "index.js", "index.wasm", "index.data", "manifest.webmanifest"]
ICON_SPRITE = ("art/rigmo/title.txt", "titleCrest")
COMPRESSED = (".gz", ".br")
FAVICON_FROM = 96  # the icon favicon.ico is scaled down from


def read_palette(path):
    """Colour of each art character, as (r, g, b, a); '.' is transparent."""
    colours = {".": (0, 0, 0, 0)}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2 or line.startswith("#") or not parts[1].startswith("#"):
                continue
            hex_digits = parts[1][1:]
            rgba = [int(hex_digits[i:i + 2], 16) for i in range(0, len(hex_digits), 2)]
            colours[parts[0]] = tuple(rgba + [255] * (4 - len(rgba)))
    return colours


def read_sprite(path, name):
    """The rows of one sprite of an art file: the lines after "sprite NAME" and its settings."""
    rows = []
    with open(path, encoding="utf-8") as f:
        lines = iter(f.read().splitlines())
    for line in lines:
        if line.strip() == f"sprite {name}":
            break
    else:
        raise SystemExit(f"{path} has no sprite {name}")
    for line in lines:
        if not line.strip() or line.startswith("#") or line.startswith("sprite "):
            break
        if " " in line.strip():  # a setting (pivot ...)
            continue
        rows.append(line.rstrip())
    return rows


def draw_icon(rows, palette, size, maskable, background):
    """The sprite at the largest whole scale that fits: 7/8 of the icon, or for a maskable icon
    the middle circle (80 % of its width) that every mask keeps."""
    width, height = max(len(r) for r in rows), len(rows)
    room = size * 0.8 / math.hypot(width, height) if maskable else size * 7 / 8 / max(width, height)
    scale = max(1, int(room))
    art = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            art.putpixel((x, y), palette[c])
    art = art.resize((width * scale, height * scale), Image.NEAREST)
    icon = Image.new("RGBA", (size, size), background)
    icon.alpha_composite(art, ((size - art.width) // 2, (size - art.height) // 2))
    return icon


def write_manifest(page, assets):
    with open(os.path.join(WEB, "manifest.webmanifest"), encoding="utf-8") as f:
        manifest = json.load(f)
    palette = read_palette(os.path.join(assets, "art", "palette.txt"))
    rows = read_sprite(os.path.join(assets, ICON_SPRITE[0]), ICON_SPRITE[1])
    background = tuple(int(manifest["background_color"][i:i + 2], 16) for i in (1, 3, 5)) + (255,)
    for entry in manifest["icons"]:
        size = int(entry["sizes"].split("x")[0])
        icon = draw_icon(rows, palette, size, entry["purpose"] == "maskable", background)
        target = os.path.join(page, entry["src"])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        icon.save(target, optimize=True)
        if size == FAVICON_FROM:
            # What a browser asks of every page of the site that names no icon of its own.
            icon.save(os.path.join(page, "favicon.ico"), sizes=[(16, 16), (32, 32), (48, 48)])
    with open(os.path.join(page, "manifest.webmanifest"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2, ensure_ascii=False)
        f.write("\n")
    return [entry["src"] for entry in manifest["icons"]]


def version_of(page, files):
    digest = hashlib.sha256()
    for name in files:
        digest.update(name.encode() + b"\0")
        with open(os.path.join(page, name), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    return digest.hexdigest()[:16]


def write_service_worker(page, files):
    with open(os.path.join(WEB, "sw.js"), encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@VERSION@", version_of(page, files)).replace("@FILES@", json.dumps(files))
    with open(os.path.join(page, "sw.js"), "w", encoding="utf-8") as f:
        f.write(text)


def page_files(page):
    for folder, _, names in os.walk(page):
        for name in sorted(names):
            if not name.endswith(COMPRESSED):
                yield os.path.join(folder, name)


def compress(page):
    """Each file's .gz and .br beside it (made again only when the file is newer); a form that
    would be no smaller (the PNG icons) is not kept, nor a form whose file is gone. Returns the
    bytes of the page's files, plain, as gzip and as brotli (the plain size where no form is)."""
    totals = [0, 0, 0]
    for folder, _, names in os.walk(page):
        for name in names:
            if name.endswith(COMPRESSED) and not os.path.exists(os.path.join(folder, name[:-3])):
                os.remove(os.path.join(folder, name))
    for path in page_files(page):
        with open(path, "rb") as f:
            data = f.read()
        forms = {".gz": lambda d: gzip.compress(d, 9, mtime=0),
                 ".br": lambda d: brotli.compress(d, quality=11)}
        totals[0] += len(data)
        for index, (suffix, pack) in enumerate(forms.items(), start=1):
            target = path + suffix
            if not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(path):
                packed = pack(data)
                if len(packed) >= len(data):
                    if os.path.exists(target):
                        os.remove(target)
                    totals[index] += len(data)
                    continue
                with open(target + ".tmp", "wb") as f:
                    f.write(packed)
                os.replace(target + ".tmp", target)
            totals[index] += os.path.getsize(target)
    return totals


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True, help="the linked page's folder")
    parser.add_argument("--assets", required=True, help="the game's resources")
    args = parser.parse_args()
    icons = write_manifest(args.page, args.assets)
    write_service_worker(args.page, PAGE_FILES + icons)
    plain, gz, br = compress(args.page)
    print(f"the page: {plain:,} bytes, {gz:,} as gzip, {br:,} as brotli")


if __name__ == "__main__":
    main()
