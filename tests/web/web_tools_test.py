#!/usr/bin/env python3
"""The web build's own tools, on small pages and texts of their own (no browser):

    /usr/bin/python3 tests/web/web_tools_test.py

tools/web_fonts.py cuts Unifont to the game's characters and refuses a text it cannot show;
tools/pack_web.py versions the service worker by the page's contents.
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import pack_web  # noqa: E402

UNIFONT = "/usr/share/fonts/opentype/unifont"


def cut_fonts(texts):
    """Runs the font tool on resources holding `texts` ({file: document}); returns (process, the
    standard face's characters, the Japanese face's characters)."""
    with tempfile.TemporaryDirectory() as folder:
        assets, out = os.path.join(folder, "assets"), os.path.join(folder, "fonts")
        for name, document in texts.items():
            path = os.path.join(assets, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                json.dump(document, f, ensure_ascii=False)
        run = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "web_fonts.py"), "--assets", assets,
                              "--fonts", UNIFONT, "--out", out], capture_output=True, text=True)
        if run.returncode != 0:
            return run, set(), set()
        faces = [{chr(c) for c in TTFont(os.path.join(out, face)).getBestCmap()}
                 for face in ("unifont.otf", "unifont_jp.otf")]
        return run, faces[0], faces[1]


class WebFonts(unittest.TestCase):
    def test_the_cut_holds_every_character_of_the_texts_and_no_other_han(self):
        tables = {"config/local.json": {"hi": {"key": "hi", "sch": "守护", "tch": "守護", "en": "Guard",
                                               "jp": "まもれ"}},
                  "prefab/tip.json": {"children": [{"text": "Ω 5%"}]}}
        run, standard, japanese = cut_fonts(tables)
        self.assertEqual(run.returncode, 0, run.stderr)
        for c in "守护護まもれΩ%\uFFFD" + "".join(chr(c) for c in range(0x20, 0x7F)):
            self.assertIn(c, standard)
        self.assertNotIn("神", standard)  # a Han character no text holds
        # The Japanese forms only for the CJK characters: the rest comes from the standard face.
        self.assertLessEqual(set("守护護まもれ"), japanese)
        self.assertNotIn("Ω", japanese)

    def test_a_new_text_brings_its_characters(self):
        tables = {"config/local.json": {"a": {"key": "a", "sch": "火"}}}
        _, before, _ = cut_fonts(tables)
        tables["config/local.json"]["b"] = {"key": "b", "sch": "雷"}
        _, after, _ = cut_fonts(tables)
        self.assertNotIn("雷", before)
        self.assertIn("雷", after)

    def test_a_character_unifont_lacks_fails_the_build_naming_the_text(self):
        run, _, _ = cut_fonts({"config/local.json": {"smile": {"key": "smile", "en": "fine \U0001F600"}}})
        self.assertNotEqual(run.returncode, 0)
        for part in ("config/local.json", "/smile/en", "fine \U0001F600", "U+1F600"):
            self.assertIn(part, run.stderr)


class PackWeb(unittest.TestCase):
    def test_the_version_follows_the_contents_of_the_files(self):
        with tempfile.TemporaryDirectory() as page:
            for name, data in (("index.js", b"one"), ("index.data", b"two")):
                with open(os.path.join(page, name), "wb") as f:
                    f.write(data)
            files = ["index.js", "index.data"]
            first = pack_web.version_of(page, files)
            self.assertEqual(pack_web.version_of(page, files), first, "the same build, another version")
            with open(os.path.join(page, "index.data"), "wb") as f:
                f.write(b"tw0")
            self.assertNotEqual(pack_web.version_of(page, files), first, "a changed file kept the old version")


if __name__ == "__main__":
    unittest.main(verbosity=2)
