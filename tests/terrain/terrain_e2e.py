#!/usr/bin/env python3
"""End-to-end tests of the real terrain binary, driven with xdotool on the
display the tests run under (Xvfb). The cases take the keyboard focus, so
they run one at a time.

usage: terrain_e2e.py --terrain BIN --terrain-gen BIN --close-window BIN
                      --testdata DIR CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
WAIT = 60.0  # seconds; the sanitizer build draws slowly
VIEW_OFFSET = (5, 35)  # the view inside the main window
VIEW_SIZE = (640, 480)


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


def parse_ppm(data):
    """Width, height and RGB bytes of a binary PPM (P6, maxval 255)."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    check(fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    check(len(pixels) == width * height * 3, "short PPM")
    return width, height, pixels


def crop(image, x, y, w, h):
    width, _, pixels = image
    rows = [pixels[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3] for r in range(h)]
    return (w, h, b"".join(rows))


class Session:
    """A scratch folder and at most one terrain process, on the display the
    tests run under. The cases run one at a time (they take the keyboard
    focus), and look only at windows of their own process."""

    def __init__(self, options):
        self.options = options
        if not os.environ.get("DISPLAY"):
            raise Skip("no X display (run under xvfb-run)")
        self.dir = tempfile.mkdtemp(prefix="terrain-e2e-")
        self.proc = None
        self.stderr_path = os.path.join(self.dir, "stderr.txt")
        self.env = dict(os.environ)

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run(self, args, **kw):
        return subprocess.run(args, env=self.env, check=False, capture_output=True, **kw)

    # The program under test.

    def start(self, *args):
        # Now and then a client of a busy Xvfb is refused its connection; the
        # program then ends at once with the toolkit's "Can't open display".
        for attempt in range(5):
            with open(self.stderr_path, "wb") as err:
                self.proc = subprocess.Popen([self.options.terrain, *args], env=self.env,
                                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
            try:
                self.proc.wait(timeout=2)
            except subprocess.TimeoutExpired:
                return
            if "Can't open display" not in self.stderr():
                return
            print("the display refused the program (attempt %d); starting it again" % (attempt + 1))
            time.sleep(1)

    def stderr(self):
        with open(self.stderr_path, "r", encoding="utf-8", errors="replace") as f:
            return f.read()

    def exit_status(self, timeout=WAIT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def generate(self, size, seed=1, ext="tif"):
        height, texture = self.path("z%s_%d.%s" % (size, seed, ext)), self.path("rgb%s_%d.%s" % (size, seed, ext))
        result = self.run([self.options.terrain_gen, "--size", size, "--seed", str(seed), height, texture])
        check(result.returncode == 0, "terrain-gen failed: " + result.stderr.decode())
        return height, texture

    # Windows.

    def find_window(self, title):
        if not self.proc:
            return None
        result = self.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                           "--name", "^%s$" % re.escape(title)])
        ids = result.stdout.split()
        return int(ids[0]) if ids else None

    def wait_window(self, title):
        return wait_for(lambda: self.find_window(title), "window " + title)

    def geometry(self, window):
        info = self.run(["xwininfo", "-id", str(window)]).stdout.decode()
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

    def point_into(self, window):
        """Moves the pointer into the window and gives it the keyboard focus,
        as a window manager would."""
        x, y, w, h = self.geometry(window)
        self.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)])
        self.run(["xdotool", "windowfocus", "--sync", str(window)])
        time.sleep(0.2)

    def key(self, *keys):
        self.run(["xdotool", "key", *keys])

    def paste(self, text):
        """Puts text on the clipboard and pastes it over the focused field."""
        subprocess.run(["xclip", "-loops", "1", "-selection", "clipboard"], input=text.encode(), env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        self.key("ctrl+a", "ctrl+v")

    def answer_chooser(self, title, path):
        chooser = self.wait_window(title)

        def answer():
            self.point_into(chooser)
            self.paste(path)
            time.sleep(0.3)  # lets the chooser take the paste before Return
            self.key("Return")
        self.until(answer, lambda: self.find_window(title) != chooser, title + " to close")

    def cancel_chooser(self, title):
        chooser = self.wait_window(title)

        def cancel():
            self.point_into(chooser)
            self.key("Escape")
        self.until(cancel, lambda: self.find_window(title) != chooser or self.proc.poll() is not None,
                   title + " to close")

    def until(self, act, done, what, attempts=3):
        """Acts until done. Under load a dialog that has only just been mapped
        can miss its first keys; answering a dialog again is harmless."""
        for attempt in range(attempts):
            act()
            try:
                wait_for(done, what, timeout=WAIT / attempts)
                return
            except Failure:
                if attempt == attempts - 1:
                    raise

    def grab(self):
        data = self.run(["import", "-window", "root", "-depth", "8", "ppm:-"]).stdout
        return parse_ppm(data)

    def grab_view(self, window):
        x, y, _, _ = self.geometry(window)
        return crop(self.grab(), x + VIEW_OFFSET[0], y + VIEW_OFFSET[1], *VIEW_SIZE)

    def wait_view_change(self, window, before, what):
        return wait_for(lambda: self._changed(window, before), what)

    def _changed(self, window, before):
        now = self.grab_view(window)
        return now if now != before else None

    def wait_view_equal(self, window, expected, what):
        wait_for(lambda: self.grab_view(window) == expected, what)

    def wait_drawn(self, window):
        """The first frame is up once two grabs a moment apart agree and
        show more than a few colours."""
        def settled():
            a = self.grab_view(window)
            time.sleep(0.3)
            b = self.grab_view(window)
            colours = set(a[2][i:i + 3] for i in range(0, len(a[2]), 3 * 997))
            return a if a == b and len(colours) > 3 else None
        return wait_for(settled, "the first frame")

    def start_viewer(self, height, texture, *more):
        self.start(height, texture, *more)
        window = self.wait_window("Graphics Program")
        self.point_into(window)
        return window, self.wait_drawn(window)


def progress_lines(text):
    return [line for line in text.splitlines() if line.startswith(("Reading ", "Could not read "))]


# The cases.

def case_startup_window_and_menus(s):
    height, texture = s.generate("256", seed=3)
    # A third file name is ignored without a message.
    window, _ = s.start_viewer(height, texture, height)
    _, _, w, h = s.geometry(window)
    check((w, h) == (650, 550), "window is %dx%d, not 650x550" % (w, h))
    # Alt and a menu's underlined letter opens it: File, View and Terrain
    # open, left to right; a letter no menu has opens nothing.
    lefts = []
    for letter in ("f", "v", "t"):
        before = s.grab()
        s.key("alt+" + letter)
        opened = wait_for(lambda: s.grab() != before and s.grab(), "the menu of alt+" + letter)
        lefts.append(first_changed_column(before, opened))
        s.key("Escape")
        wait_for(lambda: s.grab() == before, "the menu of alt+" + letter + " to close")
    check(lefts == sorted(lefts) and len(set(lefts)) == 3, "menus not left to right: %s" % lefts)
    before = s.grab()
    s.key("alt+z")
    time.sleep(1.0)
    check(s.grab() == before, "alt+z opened something")
    s.key("ctrl+q")
    check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")
    expected = "Reading terrain data from file: %s\nReading texture data from file: %s\n" % (height, texture)
    check(s.stderr() == expected, "standard error was %r" % s.stderr())


def first_changed_column(a, b):
    width, height, pa = a
    pb = b[2]
    for x in range(width):
        for y in range(0, height, 2):
            k = (y * width + x) * 3
            if pa[k:k + 3] != pb[k:k + 3]:
                return x
    return None


NAVIGATION_KEYS = ["Left", "Right", "Up", "Down", "Page_Up", "Page_Down",
                   "alt+Left", "alt+Right", "alt+Up", "alt+Down", "ctrl+Left", "shift+Up"]


def navigate_and_toggle(s, window, first):
    picture = first
    for key in NAVIGATION_KEYS:
        s.key(key)
        picture = s.wait_view_change(window, picture, "a new picture after " + key)
    # Ctrl+X and Ctrl+W tick and untick the Terrain items; unticked again,
    # the picture is as before, to the pixel.
    for key, what in (("ctrl+x", "texture"), ("ctrl+w", "wireframe")):
        s.key(key)
        s.wait_view_change(window, picture, what + " on")
        s.key(key)
        s.wait_view_equal(window, picture, what + " off again")
    return picture


def case_keys_and_toggles(s):
    height, texture = s.generate("256", seed=5)
    window, first = s.start_viewer(height, texture)
    navigate_and_toggle(s, window, first)
    # Left then Right turns back to the same view.
    picture = s.grab_view(window)
    s.key("Left")
    s.wait_view_change(window, picture, "the turn")
    s.key("Right")
    s.wait_view_equal(window, picture, "the turn back")
    s.key("ctrl+q")
    check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")


def real_pair(s, name):
    folder = os.path.join(s.options.testdata, "terrain", name)
    height = os.path.join(folder, name + "_1024_height.tif")
    texture = os.path.join(folder, name + "_1024_texture.tif")
    if not (os.path.exists(height) and os.path.exists(texture)):
        raise Skip("real terrain %s not found under %s" % (name, folder))
    return height, texture


def case_real_terrain(s):
    height, texture = real_pair(s, "rainier")
    window, first = s.start_viewer(height, texture)
    s.key("ctrl+x")
    textured = s.wait_view_change(window, first, "the texture")
    s.key("Page_Up")
    s.wait_view_change(window, textured, "the roll")
    s.key("ctrl+q")
    check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")
    expected = "Reading terrain data from file: %s\nReading texture data from file: %s\n" % (height, texture)
    check(s.stderr() == expected, "standard error was %r" % s.stderr())


def case_real_terrain_in_other_formats(s):
    """The 1201 pair read from other formats: the PNG height gives the TIFF
    height's picture to the pixel, the JPEG texture one close to the TIFF
    texture's."""
    folder = os.path.join(s.options.testdata, "terrain", "rainier")
    names = {key: os.path.join(folder, name) for key, name in (
        ("tif height", "rainier_1201_height.tif"), ("tif texture", "rainier_1201_texture.tif"),
        ("png height", "formats/rainier_1201_height.png"), ("jpg texture", "formats/rainier_1201_texture.jpg"))}
    missing = [n for n in names.values() if not os.path.exists(n)]
    if missing:
        raise Skip("real terrain files not found: " + ", ".join(missing))

    def textured_view(height, texture):
        window, _ = s.start_viewer(height, texture)
        s.key("ctrl+x")
        picture = s.wait_view_change(window, s.grab_view(window), "the texture")
        s.key("ctrl+q")
        check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")
        expected = "Reading terrain data from file: %s\nReading texture data from file: %s\n" % (height, texture)
        check(s.stderr() == expected, "standard error was %r" % s.stderr())
        return picture

    reference = textured_view(names["tif height"], names["tif texture"])
    check(textured_view(names["png height"], names["tif texture"]) == reference,
          "the PNG height draws another picture than the TIFF height")
    jpeg = textured_view(names["tif height"], names["jpg texture"])
    worst = max(abs(a - b) for a, b in zip(jpeg[2], reference[2]))
    mean = sum(abs(a - b) for a, b in zip(jpeg[2], reference[2])) / len(jpeg[2])
    print("JPEG texture against TIFF texture: mean difference %.2f, worst %d" % (mean, worst))
    check(mean < 2 and worst < 48, "the JPEG texture is far from the TIFF one: mean %.1f, worst %d" % (mean, worst))


def case_snapshot(s):
    height, texture = s.generate("300x200", seed=8)
    window, first = s.start_viewer(height, texture)
    s.key("ctrl+x")
    shown = s.wait_view_change(window, first, "the texture")
    s.key("ctrl+p")
    target = s.path("view.png")
    s.answer_chooser("Save PNG Snapshot", target)
    wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, "the snapshot file")
    time.sleep(0.5)
    check(s.run(["pngcheck", "-q", target]).returncode == 0, "pngcheck refuses the snapshot")
    size = s.run(["identify", "-format", "%w %h", target]).stdout.decode()
    check(size == "640 480", "snapshot is %s, not 640 480" % size)
    saved = parse_ppm(s.run(["pngtopnm", target]).stdout)
    s.point_into(window)
    check(s.grab_view(window) == shown, "the view changed during the snapshot")
    check(saved == shown, "the snapshot differs from the view")
    s.key("ctrl+q")
    check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")


def case_close_window(s):
    height, texture = s.generate("128", seed=2)
    window, _ = s.start_viewer(height, texture)
    result = s.run([s.options.close_window, str(window)])
    check(result.returncode == 0, "close-window failed: " + result.stderr.decode())
    check(s.exit_status() == 0, "closing the window did not exit with 0")


def case_cancel_height_chooser(s):
    s.start()
    s.wait_window("Select height data:")
    check(s.find_window("Graphics Program") is None, "main window shown before the files were chosen")
    s.cancel_chooser("Select height data:")
    check(s.exit_status() == 0, "Escape in the height chooser did not exit with 0")
    check(s.stderr() == "", "standard error was %r" % s.stderr())


def case_unreadable_first_argument(s):
    height, texture = s.generate("128", seed=4)
    missing = s.path("no-such-height.tif")
    s.start(missing, height)
    s.answer_chooser("Select texture data:", texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    first = s.wait_drawn(window)
    s.key("ctrl+x")
    s.wait_view_change(window, first, "the texture picked in the chooser")
    s.key("ctrl+q")
    check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")
    expected = ["Reading terrain data from file: " + missing, "Reading terrain data from file: " + height]
    check(progress_lines(s.stderr()) == expected, "progress lines were %r" % progress_lines(s.stderr()))


def case_choosers_ask_again_for_unreadable_height(s):
    height, texture = s.generate("128", seed=6)
    bad = s.path("broken.tif")
    with open(bad, "wb") as f:
        f.write(b"II*\0not a tiff at all")
    s.start()
    s.answer_chooser("Select height data:", bad)
    s.answer_chooser("Select height data:", height)
    s.answer_chooser("Select texture data:", texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    first = s.wait_drawn(window)
    s.key("ctrl+x")
    s.wait_view_change(window, first, "the texture")
    s.key("ctrl+q")
    check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")
    check(progress_lines(s.stderr()) == ["Could not read terrain data from file: " + bad],
          "messages were %r" % progress_lines(s.stderr()))


def case_cancel_after_unreadable_height(s):
    s.start()
    s.answer_chooser("Select height data:", s.path("missing.tif"))
    s.cancel_chooser("Select height data:")
    check(s.exit_status() == 0, "Escape in the second height chooser did not exit with 0")
    check(s.find_window("Graphics Program") is None, "main window shown")


def case_one_pixel_wide_terrain(s):
    height, texture = s.generate("1x64", seed=1)
    s.start(height, texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    grey = bytes([166, 166, 166]) * (VIEW_SIZE[0] * VIEW_SIZE[1])
    s.wait_view_equal(window, (VIEW_SIZE[0], VIEW_SIZE[1], grey), "a frame of the clear colour")
    s.key("ctrl+x")
    s.key("Up")
    time.sleep(1.0)
    check(s.grab_view(window)[2] == grey, "a grid without cells drew something")
    s.key("ctrl+q")
    check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")


def rainier_tile(s):
    tile = os.path.join(s.options.testdata, "terrain", "source", "mt_rainier_90m.tif")
    if not os.path.exists(tile):
        raise Skip("the Rainier elevation tile is not under " + os.path.dirname(tile))
    if not shutil.which("gdal_translate"):
        raise Skip("gdal_translate is not installed")
    return tile


def case_elevation_model_with_its_texture(s):
    """The README's recipe: terrain-gen --from makes the texture of a real
    elevation model, and the viewer opens the pair; the same tile as an SRTM
    .hgt draws the same picture to the pixel."""
    tile = rainier_tile(s)
    texture = s.path("rgb_dem.tif")
    made = s.run([s.options.terrain_gen, "--from", tile, texture])
    check(made.returncode == 0, "terrain-gen --from failed: " + made.stderr.decode())
    hgt = s.path("N46W122.hgt")
    translated = s.run(["gdal_translate", "-q", "-of", "SRTMHGT", tile, hgt])
    check(translated.returncode == 0, "gdal_translate failed: " + translated.stderr.decode())

    def textured_view(height):
        window, first = s.start_viewer(height, texture)
        s.key("ctrl+x")
        picture = s.wait_view_change(window, first, "the texture")
        s.key("ctrl+q")
        check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")
        expected = "Reading terrain data from file: %s\nReading texture data from file: %s\n" % (height, texture)
        check(s.stderr() == expected, "standard error was %r" % s.stderr())
        return picture

    check(textured_view(hgt) == textured_view(tile), "the .hgt tile draws another picture than the GeoTIFF")


def case_damaged_elevation_files_then_a_good_one(s):
    """A cut elevation model and a hostile virtual raster are reported on
    lines of GDAL's and passed over; the next file takes their role."""
    tile = rainier_tile(s)
    with open(tile, "rb") as f:
        data = f.read()
    cut = s.path("cut.tif")
    with open(cut, "wb") as f:
        f.write(data[:len(data) // 2])
    hostile = s.path("memory.vrt")
    with open(hostile, "w") as f:
        f.write('<VRTDataset rasterXSize="100" rasterYSize="100"><VRTRasterBand dataType="Int16" band="1">'
                '<SimpleSource><SourceFilename relativeToVRT="0">'
                'MEM:::DATAPOINTER=0x10,PIXELS=100,LINES=100,DATATYPE=Int16</SourceFilename>'
                '<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>\n')
    _, texture = s.generate("64", seed=2)
    window, first = s.start_viewer(cut, hostile, tile, texture)
    check(s.find_window("Select height data:") is None, "the height chooser was shown")
    s.key("ctrl+x")
    s.wait_view_change(window, first, "the texture")
    s.key("ctrl+q")
    check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")
    expected = ["Reading terrain data from file: " + cut, "Reading terrain data from file: " + hostile,
                "Reading terrain data from file: " + tile, "Reading texture data from file: " + texture]
    check(progress_lines(s.stderr()) == expected, "progress lines were %r" % progress_lines(s.stderr()))
    lines = s.stderr().splitlines()
    for name in (cut, hostile):
        at = lines.index("Reading terrain data from file: " + name)
        check(lines[at + 1].startswith(("GDAL: ", "TIFF")), "no message after %s: %r" % (name, lines[at + 1:at + 2]))
    check(not [line for line in lines if line.startswith(("ERROR ", "Warning "))],
          "GDAL wrote in its own format: %r" % s.stderr())


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--terrain", required=True)
    parser.add_argument("--terrain-gen", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--testdata", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    options = parser.parse_args()
    session = None
    try:
        session = Session(options)
        CASES[options.case](session)
    except Skip as skip:
        print("SKIPPED:", skip)
        return SKIP
    except Failure as failure:
        print("FAILED:", failure)
        if os.path.exists(session.stderr_path):
            print("standard error of the program:\n" + session.stderr())
        return 1
    finally:
        if session:
            session.close()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
