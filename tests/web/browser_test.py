#!/usr/bin/env python3
"""The browser build in a real browser: Debian's chromium, headless, driven over WebDriver.

    /usr/bin/python3 tests/web/browser_test.py --page build-web --desktop build/test

The page (made by `make web`) is served on 127.0.0.1 on a free port. Screenshots go to --out
(build/web-test/ by default): look at them when something fails. --desktop names a desktop
build (its app/idolguard and tests/web_desktop_save) for the checks that the two builds read
each other's saves; without it those are skipped.
"""
import argparse
import base64
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from PIL import Image, ImageStat
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.keys import Keys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import serve_web  # noqa: E402

SAVE_DIR = "/home/web_user/.local/share/idolguard"
SAVE_FILE = SAVE_DIR + "/profile.sav"
# The gallery's widgets, centres in the 1280x720 picture from its top-left corner
# (assets/scene/gallery.json: the panel at (16, 64), the widgets inside it).
SOUND_BUTTON = (140, 156)
TOGGLE = (58, 268)
SLIDER_HANDLE = (336, 216)
# What a player may download before the first frame (compressed, as the test's server sends it).
FIRST_FRAME_BUDGET = 2_000_000

settings = argparse.Namespace(page=None, desktop=None, out=None)
server = None
driver = None


def setUpModule():
    global server, driver
    if not os.path.exists(os.path.join(settings.page, "index.html")):
        raise unittest.SkipTest(f"no page in {settings.page}: run make web")
    os.makedirs(settings.out, exist_ok=True)
    server = serve_web.serve_in_background(settings.page, host="127.0.0.1", port=0)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--no-first-run", "--autoplay-policy=user-gesture-required"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(30)


def tearDownModule():
    if driver:
        driver.quit()
    if server:
        server.shutdown()


def url(query=""):
    return f"http://127.0.0.1:{server.server_port}/{query}"


def desktop_screen():
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 1280, "height": 720, "deviceScaleFactor": 1, "mobile": False})


def phone_screen(width, height):
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 3, "mobile": True,
                            "screenOrientation": {"type": "landscapePrimary" if width > height else "portraitPrimary",
                                                  "angle": 90 if width > height else 0}})


def forget_storage():
    driver.get(url("no-game-here"))  # a page of the origin that holds no storage open
    driver.execute_cdp_cmd("Storage.clearDataForOrigin",
                           {"origin": url().rstrip("/"), "storageTypes": "indexeddb"})


def console_errors():
    """The console's errors since the last look, and its warnings of characters the page's font
    lacks (the font holds only the game's characters: a box on screen is a fault too)."""
    return [e["message"] for e in driver.get_log("browser")
            if e["level"] == "SEVERE" or "font: no glyph" in e["message"]]


def forget_the_app():
    """No service worker, no kept files, nothing in the HTTP cache: a first visit."""
    driver.get(url("no-game-here"))
    driver.execute_cdp_cmd("Storage.clearDataForOrigin",
                           {"origin": url().rstrip("/"), "storageTypes": "service_workers,cache_storage"})
    driver.execute_cdp_cmd("Network.clearBrowserCache", {})


def served_since(mark):
    with server.served_lock:
        return list(server.served[mark:])


def served_count():
    with server.served_lock:
        return len(server.served)


def fetch(path):
    with urllib.request.urlopen(url(path), timeout=10) as answer:
        return answer.headers, answer.read()


def open_game(query, frames=30):
    """Loads the page and waits until the game ran `frames` frames; returns its state."""
    driver.get(url(query))
    deadline = time.time() + 60
    state = "loading"
    while time.time() < deadline:
        state = driver.execute_script("return window.Module && Module.gameState")
        if state and state != "loading":
            break
        time.sleep(0.1)
    if state == "running":
        wait_frames(frames)
    return state


def frames_run():
    return driver.execute_script("return Module.idolguard.framesRun()")


def wait_frames(n):
    target = frames_run() + n
    deadline = time.time() + 30
    while frames_run() < target:
        if time.time() > deadline:
            raise AssertionError(f"the game stopped running frames (at {frames_run()}, waiting for {target})")
        time.sleep(0.05)


def inspect(path):
    return driver.execute_script("return Module.idolguard.inspect(arguments[0])", path)


def field(path, component, name):
    found = inspect(path)
    assert found, f"no node at {path}"
    for c in found["components"]:
        if c["type"] == component:
            return c["fields"][name]
    raise AssertionError(f"{path} has no {component}: {found}")


def screenshot(name):
    png = driver.get_screenshot_as_png()
    with open(os.path.join(settings.out, name + ".png"), "wb") as f:
        f.write(png)
    return Image.open(io.BytesIO(png)).convert("RGB")


def screenshot_between_flashes(name):
    """A picture of a rainy scene with no lightning flash in it. A flash lights the whole view
    for half a second and only ever brightens it, so of three pictures taken more than a flash
    apart the darkest has none (short of three flashes in a row)."""
    pictures = []
    for i in range(3):
        if i:
            time.sleep(0.6)
        pictures.append(screenshot(f"{name}-{i}"))
    darkest = min(pictures, key=lambda p: sum(ImageStat.Stat(p).mean))
    darkest.save(os.path.join(settings.out, name + ".png"))
    return darkest


def colours(picture, box=None):
    region = picture.crop(box) if box else picture
    return {c for _, c in region.getcolors(maxcolors=1 << 20)}


def main_colours(picture, share=0.002):
    """The colours covering at least `share` of the picture."""
    least = picture.width * picture.height * share
    return {c for n, c in picture.getcolors(maxcolors=1 << 20) if n >= least}


def desktop_picture(scene):
    """The same scene from the desktop build, headless (None without a desktop build)."""
    if not settings.desktop or not os.path.exists(os.path.join(settings.desktop, "app", "idolguard")):
        return None
    out = os.path.join(settings.out, f"desktop-{scene}.png")
    with tempfile.TemporaryDirectory() as data:
        run_desktop(os.path.join(settings.desktop, "app", "idolguard"), "--headless", "--frames", "60",
                    "--scene", scene, "--data-dir", data, "--screenshot", out)
    return Image.open(out).convert("RGB")


def touch(*points, hold=0.05):
    """One finger: down at the first point, through the others, up at the last (CSS pixels)."""
    finger = PointerInput(interaction.POINTER_TOUCH, "finger")
    actions = ActionBuilder(driver, mouse=finger, duration=50)
    actions.pointer_action.move_to_location(*points[0]).pointer_down()
    for p in points[1:]:
        actions.pointer_action.move_to_location(*p)
    actions.pointer_action.pause(hold).pointer_up()
    actions.perform()


def click(point):
    mouse = PointerInput(interaction.POINTER_MOUSE, "mouse")
    actions = ActionBuilder(driver, mouse=mouse, duration=50)
    actions.pointer_action.move_to_location(*point).pointer_down().pause(0.05).pointer_up()
    actions.perform()


def stored_file():
    """The save's bytes as the browser keeps them in IndexedDB, or None."""
    answer = driver.execute_async_script("""
        const [db, file, done] = arguments;
        const open = indexedDB.open(db);
        open.onerror = () => done({failed: String(open.error)});
        open.onsuccess = () => {
          const base = open.result;
          const finish = (answer) => { base.close(); done(answer); };
          if (!base.objectStoreNames.contains('FILE_DATA')) return finish({});
          const get = base.transaction('FILE_DATA').objectStore('FILE_DATA').get(file);
          get.onerror = () => finish({failed: String(get.error)});
          get.onsuccess = () => {
            try {
              const entry = get.result;
              if (!entry || !entry.contents) return finish({});
              const bytes = new Uint8Array(entry.contents);
              let text = '';
              for (let i = 0; i < bytes.length; ++i) text += String.fromCharCode(bytes[i]);
              finish({contents: btoa(text)});
            } catch (e) {
              finish({failed: String(e)});
            }
          };
        };""", SAVE_DIR, SAVE_FILE)
    assert "failed" not in answer, f"reading IndexedDB failed: {answer['failed']}"
    return base64.b64decode(answer["contents"]) if "contents" in answer else None


def keep_file(contents):
    """Puts a save file into the browser's storage as the page's IDBFS keeps it."""
    ok = driver.execute_async_script("""
        const [db, dir, file, encoded, done] = arguments;
        const bytes = Uint8Array.from(atob(encoded), c => c.charCodeAt(0));
        const open = indexedDB.open(db, 21);
        open.onupgradeneeded = () => {
          const store = open.result.createObjectStore('FILE_DATA');
          store.createIndex('timestamp', 'timestamp', {unique: false});
        };
        open.onerror = () => done(false);
        open.onsuccess = () => {
          const t = open.result.transaction('FILE_DATA', 'readwrite');
          const now = new Date();
          t.objectStore('FILE_DATA').put({timestamp: now, mode: 0o40777}, dir);
          t.objectStore('FILE_DATA').put({timestamp: now, mode: 0o100644, contents: bytes}, file);
          t.oncomplete = () => { open.result.close(); done(true); };
          t.onerror = () => done(false);
        };""", SAVE_DIR, SAVE_DIR, SAVE_FILE, base64.b64encode(contents).decode())
    assert ok, "could not write into IndexedDB"


def wait_for_stored_change(before, seconds=15):
    deadline = time.time() + seconds
    while time.time() < deadline:
        now = stored_file()
        if now and now != before:
            return now
        time.sleep(0.1)
    raise AssertionError("the save never reached the browser's storage")


def wait_for_stored_rest(before, seconds=15):
    """Waits until the save in the browser's storage changed and then stayed the same a while:
    the writes queued behind the first have landed too."""
    last = wait_for_stored_change(before, seconds)
    deadline = time.time() + seconds
    while time.time() < deadline:
        time.sleep(0.5)
        now = stored_file()
        if now == last:
            return now
        last = now
    raise AssertionError("the save in the browser's storage never settled")


def desktop_tool(*parts):
    if not settings.desktop:
        raise unittest.SkipTest("no desktop build given (--desktop)")
    path = os.path.join(settings.desktop, *parts)
    if not os.path.exists(path):
        raise unittest.SkipTest(f"{path} is not built")
    return path


def run_desktop(*args):
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    return subprocess.run(args, env=env, capture_output=True, text=True, check=True)


class PageTest(unittest.TestCase):
    def setUp(self):
        desktop_screen()
        forget_storage()
        console_errors()  # what the blank page said does not count

    def assertNoConsoleErrors(self):
        self.assertEqual(console_errors(), [])

    def assertRunning(self, state):
        self.assertEqual(state, "running", f"the page's game state is {state!r}")

    def assertLooksLikeTheDesktop(self, picture, scene):
        """The same engine draws the same things: the desktop's main colours are in the page's.
        Drivers differ in edge pixels and the two runs in their moment, so not pixel by pixel."""
        desktop = desktop_picture(scene)
        if desktop is None:
            return
        wanted = main_colours(desktop)
        have = colours(picture)
        # Weather and fog blend over everything and move on with time: near is the same.
        missing = {w for w in wanted if not any(max(abs(a - b) for a, b in zip(w, h)) <= 16 for h in have)}
        self.assertLessEqual(len(missing), len(wanted) // 10,
                             f"the page lacks the desktop's colours {sorted(missing)}")


class Scenes(PageTest):
    def test_gallery_draws_the_widgets_and_the_battlefield(self):
        self.assertRunning(open_game("?scene=gallery", frames=60))
        picture = screenshot_between_flashes("gallery")
        self.assertEqual(picture.size, (1280, 720))
        self.assertGreater(len(colours(picture)), 40, "the gallery looks blank")
        # The play button's blue face and the battlefield's grass are where the scene puts them.
        button = colours(picture, (60, 140, 220, 170))
        self.assertTrue(any(b > 150 and r < 120 for r, g, b in button), "no blue button face")
        grass = colours(picture, (800, 520, 1200, 700))
        self.assertTrue(any(g > r + 30 and g > b + 30 for r, g, b in grass), "no green grass")
        self.assertLooksLikeTheDesktop(picture, "gallery")
        self.assertNoConsoleErrors()

    def test_main_scene_starts(self):
        self.assertRunning(open_game("?scene=main", frames=60))
        picture = screenshot("main")
        self.assertGreater(len(colours(picture)), 8, "the main scene looks blank")
        # The statue stands in the middle of the grass.
        statue = colours(picture, (600, 400, 680, 570))
        self.assertTrue(any(min(c) > 180 for c in statue), "no light stone of the statue")
        self.assertLooksLikeTheDesktop(picture, "main")
        self.assertNoConsoleErrors()

    def test_story_battle_from_the_url(self):
        state = open_game("?start-battle=story", frames=120)
        self.assertRunning(state)
        picture = screenshot("battle-story")
        self.assertGreater(len(colours(picture)), 20, "the battle screen looks blank")
        self.assertNoConsoleErrors()

    def test_an_unknown_url_parameter_is_refused_like_an_unknown_option(self):
        state = open_game("?no-such-option=1")
        self.assertIn("unknown option '--no-such-option'", state)


class Pointers(PageTest):
    def setUp(self):
        super().setUp()
        self.assertRunning(open_game("?scene=gallery"))

    def status(self):
        return field("canvas/statusPanel/status", "Label", "text")

    def wait_for_status(self, start):
        wait_frames(3)
        self.assertTrue(self.status().startswith(start), f"status is {self.status()!r}")

    def test_a_tap_presses_a_button_and_the_sound_runs(self):
        # Headless chromium lets sound start without a gesture, so only the end state shows here.
        touch(SOUND_BUTTON)
        self.wait_for_status("button: click played")
        deadline = time.time() + 5
        while driver.execute_script("return Module.audioState()") != "running" and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(driver.execute_script("return Module.audioState()"), "running")
        self.assertNoConsoleErrors()

    def test_a_mouse_click_flips_the_toggle(self):
        before = field("canvas/panel/toggle", "Toggle", "isOn")
        click(TOGGLE)
        wait_frames(3)
        self.assertEqual(field("canvas/panel/toggle", "Toggle", "isOn"), not before)

    def test_a_finger_drags_the_slider(self):
        touch(SLIDER_HANDLE, (300, 216), (250, 216), (200, 216), hold=0.1)
        self.wait_for_status("slider: ")
        value = field("canvas/panel/slider", "Slider", "value")
        self.assertLess(value, 0.3)


class Phone(PageTest):
    def test_held_upright_it_asks_to_turn_the_phone(self):
        phone_screen(390, 844)
        open_game("?scene=gallery")
        screenshot("phone-portrait")
        self.assertTrue(driver.execute_script(
            "return getComputedStyle(document.getElementById('turn')).display != 'none'"))

    def test_in_landscape_the_picture_letterboxes_and_taps_land_on_it(self):
        phone_screen(844, 390)
        self.assertRunning(open_game("?scene=gallery"))
        self.assertFalse(driver.execute_script(
            "return getComputedStyle(document.getElementById('turn')).display != 'none'"))
        size = driver.execute_script("const c = document.getElementById('canvas'); return [c.width, c.height]")
        self.assertEqual(size, [844 * 3, 390 * 3], "the canvas is not drawn at the phone's density")
        picture = screenshot("phone-landscape")
        self.assertEqual(picture.size, (844 * 3, 390 * 3))
        # The picture takes a whole number of device pixels per art pixel: 1170 device pixels
        # high hold four to each of the view's 240 art pixels, a 1706x960 picture centred with
        # bars of 413 device pixels at the sides and 105 above and below.
        left, top, width, height = 413, 105, 1706, 960
        right, bottom = left + width, top + height
        self.assertEqual(colours(picture, (0, 0, left - 3, picture.height)), {(0, 0, 0)})
        self.assertEqual(colours(picture, (right + 3, 0, picture.width, picture.height)), {(0, 0, 0)})
        self.assertEqual(colours(picture, (left + 3, 0, right - 3, top - 3)), {(0, 0, 0)})
        self.assertEqual(colours(picture, (left + 3, bottom + 3, right - 3, picture.height)), {(0, 0, 0)})
        self.assertGreater(len(colours(picture, (left + 3, top + 3, right - 3, bottom - 3))), 40)
        # A phone-sized screen lays the interface out on 320 units of height (the phone's own
        # larger scale: 3 device pixels a unit here), not the desktop's 720.
        scale = height / 320 / 3  # CSS pixels per canvas unit
        touch((left / 3 + SOUND_BUTTON[0] * scale, top / 3 + SOUND_BUTTON[1] * scale))
        wait_frames(3)
        status = field("canvas/statusPanel/status", "Label", "text")
        self.assertTrue(status.startswith("button: click played"), f"the tap missed the button: {status!r}")
        self.assertTrue(driver.execute_script("return document.fullscreenElement != null"),
                        "the first tap did not go fullscreen")
        self.assertNoConsoleErrors()


class Save(PageTest):
    def test_a_saved_value_is_there_after_a_reload(self):
        self.assertRunning(open_game("?scene=gallery"))
        before = stored_file()
        self.assertTrue(driver.execute_script("return Module.idolguard.storeSaveText('webNote', 'kept 守护神像')"))
        kept = wait_for_stored_change(before)
        self.assertEqual(kept[:4], b"IGSV")
        self.assertNotIn("kept".encode(), kept, "the save is not encrypted")

        self.assertRunning(open_game("?scene=gallery"))
        dump = driver.execute_script("return Module.idolguard.storeDump()")
        self.assertEqual(dump.get("webNote"), {"type": "string", "value": "kept 守护神像"})
        self.assertNoConsoleErrors()

    def test_saves_written_one_after_another_keep_the_last(self):
        self.assertRunning(open_game("?scene=gallery"))
        before = stored_file()
        driver.execute_script("for (let i = 0; i <= 20; ++i) Module.idolguard.storeSaveText('counter', 'n' + i)")
        wait_for_stored_rest(before)
        self.assertRunning(open_game("?scene=gallery"))
        dump = driver.execute_script("return Module.idolguard.storeDump()")
        self.assertEqual(dump["counter"]["value"], "n20")
        self.assertNoConsoleErrors()

    def test_a_second_tab_reads_the_save_but_writes_nothing(self):
        self.assertRunning(open_game("?scene=gallery"))
        before = stored_file()
        self.assertTrue(driver.execute_script("return Module.idolguard.storeSaveText('tabNote', 'first')"))
        kept = wait_for_stored_change(before)
        first = driver.current_window_handle
        driver.switch_to.new_window("tab")
        try:
            self.assertRunning(open_game("?scene=gallery"))
            dump = driver.execute_script("return Module.idolguard.storeDump()")
            self.assertEqual(dump.get("tabNote", {}).get("value"), "first", "the second tab reads the save")
            self.assertFalse(driver.execute_script("return Module.idolguard.storeSaveText('tabNote', 'second')"),
                             "the second tab's save was taken")
            logs = [e["message"] for e in driver.get_log("browser")]
            self.assertTrue(any("another game is running" in m for m in logs), logs[-5:])
        finally:
            driver.close()
            driver.switch_to.window(first)
        self.assertEqual(stored_file(), kept, "the second tab wrote over the first one's save")
        self.assertTrue(driver.execute_script("return Module.idolguard.storeSaveText('tabNote', 'third')"),
                        "the first tab stopped saving")
        wait_for_stored_change(kept)
        self.assertNoConsoleErrors()

    def test_a_save_from_the_desktop_build_opens_in_the_browser(self):
        tool = desktop_tool("tests", "web_desktop_save")
        with tempfile.TemporaryDirectory() as folder:
            run_desktop(tool, folder)
            with open(os.path.join(folder, "profile.sav"), "rb") as f:
                desktop_file = f.read()
        keep_file(desktop_file)
        self.assertRunning(open_game("?scene=gallery"))
        dump = driver.execute_script("return Module.idolguard.storeDump()")
        self.assertEqual(dump.get("desktopText"), {"type": "string", "value": "written on the desktop, 守护神像"})
        self.assertEqual(dump.get("desktopCoins"), {"type": "int", "value": 1234})
        self.assertEqual(dump.get("desktopList"), {"type": "list<int>", "value": [3, 1, 4]})
        self.assertNoConsoleErrors()

    def test_a_save_from_the_browser_opens_on_the_desktop(self):
        game = desktop_tool("app", "idolguard")
        self.assertRunning(open_game("?scene=gallery"))
        before = stored_file()
        driver.execute_script("Module.idolguard.storeSaveText('browserText', 'written in the browser')")
        browser_file = wait_for_stored_change(before)
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "profile.sav"), "wb") as f:
                f.write(browser_file)
            dump = run_desktop(game, "--store-dump", "--data-dir", folder).stdout
        self.assertIn('"written in the browser"', dump)

    def test_a_damaged_save_starts_empty_without_stopping_the_game(self):
        keep_file(b"IGSV" + bytes(80))
        self.assertRunning(open_game("?scene=gallery"))
        self.assertEqual(driver.execute_script("return Module.idolguard.storeDump()"), {})
        # The damage is reported (as the desktop does), and nothing else went wrong.
        errors = console_errors()
        self.assertTrue(errors and all("store:" in e for e in errors), errors)


class Download(PageTest):
    def test_the_first_frame_comes_after_under_two_megabytes_of_compressed_files(self):
        forget_the_app()
        console_errors()  # the blank page's 404
        mark = served_count()
        self.assertRunning(open_game("?scene=main", frames=1))
        # Everything the page fetched until now, by the browser's own count (headers included).
        fetched = driver.execute_script("""
            const all = performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'));
            return all.map((e) => [e.name.split('/').pop(), e.transferSize, e.decodedBodySize]);""")
        total = sum(size for _, size, _ in fetched)
        report = {"bytesToFirstFrame": total, "files": fetched, "served": served_since(mark)}
        with open(os.path.join(settings.out, "download.json"), "w") as f:
            json.dump(report, f, indent=1)
        print(f"\n  to the first frame: {total:,} bytes fetched "
              f"({sum(d for _, _, d in fetched):,} once decoded)", file=sys.stderr)
        self.assertLess(total, FIRST_FRAME_BUDGET, fetched)
        # The big files travelled compressed, and the font is the game's cut, not all of Unifont.
        encodings = {name: encoding for name, encoding, _ in served_since(mark)}
        for name in ("index.wasm", "index.data", "index.js"):
            self.assertIn(encodings.get(name), ("br", "gzip"), f"{name} was sent as {encodings.get(name)}")
        self.assertNoConsoleErrors()

    def test_every_file_has_its_compressed_forms_and_they_decode_to_it(self):
        import brotli
        import gzip
        for name in ("index.html", "index.js", "index.wasm", "index.data", "sw.js", "manifest.webmanifest"):
            with open(os.path.join(settings.page, name), "rb") as f:
                plain = f.read()
            with open(os.path.join(settings.page, name + ".gz"), "rb") as f:
                self.assertEqual(gzip.decompress(f.read()), plain, f"{name}.gz is stale")
            with open(os.path.join(settings.page, name + ".br"), "rb") as f:
                self.assertEqual(brotli.decompress(f.read()), plain, f"{name}.br is stale")


class InstallableApp(PageTest):
    def tearDown(self):
        driver.delete_network_conditions()

    def test_the_manifest_names_the_app_and_its_icons(self):
        driver.get(url())
        linked = driver.execute_script("return document.querySelector('link[rel=manifest]').href")
        self.assertEqual(linked, url("manifest.webmanifest"))
        headers, body = fetch("manifest.webmanifest")
        self.assertEqual(headers.get_content_type(), "application/manifest+json")
        manifest = json.loads(body)
        self.assertEqual(manifest["name"], "Idolguard")
        self.assertTrue(manifest["short_name"])
        self.assertEqual(manifest["display"], "fullscreen")
        self.assertEqual(manifest["orientation"], "landscape")
        self.assertEqual(manifest["start_url"], "./")
        for colour in ("theme_color", "background_color"):
            self.assertRegex(manifest[colour], r"^#[0-9a-f]{6}$")
        sizes = set()
        for icon in manifest["icons"]:
            _, png = fetch(icon["src"])
            picture = Image.open(io.BytesIO(png))
            self.assertEqual(f"{picture.width}x{picture.height}", icon["sizes"], icon["src"])
            # Drawn from the game's art: the crest's colours on the ink, not an empty square.
            self.assertGreater(len(colours(picture.convert("RGB"))), 8, f"{icon['src']} looks blank")
            sizes.add((icon["sizes"], icon["purpose"]))
        # What browsers ask for before they offer to install: 192 and 512, and a maskable one.
        self.assertLessEqual({("192x192", "any"), ("512x512", "any"), ("512x512", "maskable")}, sizes)

    def test_once_loaded_the_game_starts_offline(self):
        forget_the_app()
        console_errors()  # the blank page's 404
        self.assertRunning(open_game("?scene=gallery"))
        version = driver.execute_async_script("""
            const done = arguments[0];
            navigator.serviceWorker.ready
                .then(() => caches.keys())
                .then((names) => done(names))
                .catch((e) => done('failed: ' + e));""")
        _, worker = fetch("sw.js")
        expected = "idolguard-" + worker.decode().split("const VERSION = '")[1].split("'")[0]
        self.assertEqual(version, [expected], "the kept files are not the build's version alone")
        deadline = time.time() + 10
        while not driver.execute_script("return !!navigator.serviceWorker.controller") and time.time() < deadline:
            time.sleep(0.1)

        mark = served_count()
        driver.set_network_conditions(offline=True, latency=0, download_throughput=0, upload_throughput=0)
        # The same server under another name: no file the service worker keeps, so the network.
        self.assertFalse(driver.execute_async_script(
            "const done = arguments[1]; fetch(arguments[0], {mode: 'no-cors'}).then(() => done(true), () => done(false));",
            f"http://localhost:{server.server_port}/index.html"), "the browser is not offline")
        console_errors()  # that fetch's failure
        self.assertRunning(open_game("?scene=gallery", frames=30))
        picture = screenshot("offline-gallery")
        self.assertGreater(len(colours(picture)), 40, "the gallery offline looks blank")
        # The browser's own look for a newer service worker is no file of the page (and offline
        # it would fail and change nothing).
        asked = [name for name, _, _ in served_since(mark) if name != "sw.js"]
        self.assertEqual(asked, [], "the page started offline asked the server for files")
        self.assertNoConsoleErrors()

    def offer_install(self):
        """What a Chromium browser sends when it would install the page."""
        driver.execute_script("""
            window.installAsked = 0;
            const offer = new Event('beforeinstallprompt', {cancelable: true});
            offer.prompt = () => { window.installAsked += 1; return Promise.resolve(); };
            offer.userChoice = Promise.resolve({outcome: 'accepted', platform: 'web'});
            window.dispatchEvent(offer);""")

    def before_the_page(self, script):
        """Runs `script` in each page loaded from now on, before the page's own scripts."""
        added = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": script})
        self.addCleanup(driver.execute_cdp_cmd, "Page.removeScriptToEvaluateOnNewDocument",
                        {"identifier": added["identifier"]})

    def install_button_shown(self, seconds=10):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if driver.execute_script("return getComputedStyle(document.getElementById('install')).display != 'none'"):
                return True
            time.sleep(0.1)
        return False

    def open_title_screen(self):
        # A returning player past the tutorial opens on the title screen (a new profile, made by
        # its first start, goes into the introductory battle).
        self.assertRunning(open_game("?scene=main", frames=1))
        before = stored_file()
        self.assertTrue(driver.execute_script("return Module.idolguard.storeSaveInt('guideStep', 3)"))
        wait_for_stored_rest(before)
        self.assertRunning(open_game("?scene=main"))
        deadline = time.time() + 20
        while not (inspect("homeCanvas/UIParent") or {}).get("activeInHierarchy"):
            self.assertLess(time.time(), deadline, "the title screen never showed its buttons")
            time.sleep(0.1)

    def test_chromium_offers_to_install_the_page(self):
        # Its offer means the manifest, the icons and the service worker pass its checks.
        self.before_the_page("""
            window.browserOffers = 0;
            addEventListener('beforeinstallprompt', (e) => { if (e.isTrusted) window.browserOffers += 1; });""")
        forget_the_app()
        self.assertRunning(open_game("?scene=gallery"))
        deadline = time.time() + 20
        while not driver.execute_script("return window.browserOffers") and time.time() < deadline:
            time.sleep(0.2)
        self.assertGreater(driver.execute_script("return window.browserOffers"), 0,
                           "chromium does not consider the page installable")

    def test_the_title_screen_offers_to_install_only_when_the_browser_does(self):
        # A browser that offers nothing: its offers never reach the page.
        self.before_the_page("""
            addEventListener('beforeinstallprompt', (e) => { if (e.isTrusted) e.stopImmediatePropagation(); }, true);""")
        self.open_title_screen()
        self.assertFalse(self.install_button_shown(seconds=1), "an install button without the browser's offer")
        self.offer_install()
        self.assertTrue(self.install_button_shown(), "the title screen does not show the browser's offer")
        screenshot("install-offer")
        driver.find_element("id", "install").click()
        self.assertEqual(driver.execute_script("return window.installAsked"), 1)
        self.assertFalse(self.install_button_shown(seconds=1), "the offer stays after it was taken")

    def test_no_install_button_away_from_the_title_screen(self):
        self.assertRunning(open_game("?scene=gallery"))
        self.offer_install()
        self.assertFalse(self.install_button_shown(seconds=1.5))


# The battle's pause panel, opened by the pause key, its back button or a hidden page.
PAUSE_PANEL = "gameParent/mainGame/battleCanvas/UIParent/settingBattle"


class KeysAndFocus(PageTest):
    def setUp(self):
        super().setUp()
        self.assertRunning(open_game("?start-battle=story", frames=120))
        self.assertIsNone(inspect(PAUSE_PANEL), "paused before anything happened")

    def wait_for_pause_panel(self, shown):
        deadline = time.time() + 10
        while (inspect(PAUSE_PANEL) is not None) != shown:
            if time.time() > deadline:
                self.fail(f"the pause panel is {'not ' if shown else ''}there")
            wait_frames(1)

    def test_a_key_press_reaches_the_game(self):
        ActionChains(driver).send_keys("p").perform()
        self.wait_for_pause_panel(True)
        screenshot("battle-paused-by-key")
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        self.wait_for_pause_panel(False)
        self.assertNoConsoleErrors()

    def test_a_hidden_page_pauses_the_battle(self):
        # Chromium keeps a headless page visible; the page is told it is hidden as a phone
        # switching apps tells it: document.hidden turns true and visibilitychange fires.
        driver.execute_script("""
            Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
            Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});
            document.dispatchEvent(new Event('visibilitychange'));""")
        self.wait_for_pause_panel(True)
        driver.execute_script("""
            delete document.hidden;
            delete document.visibilityState;
            document.dispatchEvent(new Event('visibilitychange'));""")
        wait_frames(10)
        self.assertIsNotNone(inspect(PAUSE_PANEL), "the battle waits for the player to resume")
        self.assertNoConsoleErrors()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--desktop", default=None)
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "web-test"))
    args, rest = parser.parse_known_args()
    settings.page, settings.desktop, settings.out = args.page, args.desktop, args.out
    if shutil.which("chromedriver") is None and not os.path.exists("/usr/bin/chromedriver"):
        sys.exit("chromium-driver is not installed")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
