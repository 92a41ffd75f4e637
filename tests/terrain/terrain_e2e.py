#!/usr/bin/env python3
"""End-to-end tests of the real terrain binary, driven with xdotool, each
case on a private X server (see tests/e2e/driver.py), with or without a
window manager.

usage: terrain_e2e.py --terrain BIN --terrain-gen BIN --close-window BIN
                      --graphics-program BIN --testdata DIR [--window-manager] CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import shutil
import time

from e2e.driver import CLEAR_GREY, VIEW_SIZE, Skip, check, main, progress_lines, wait_for
from e2e.terrain_session import arguments, generate, save_png_snapshot, start, start_viewer


# The cases.

def case_startup_window_and_menus(s):
    height, texture = generate(s, "256", seed=3)
    # A third file name is ignored without a message.
    window, _ = start_viewer(s, height, texture, height)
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
    s.check_exit_zero("Ctrl+Q did not exit with 0")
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
    height, texture = generate(s, "256", seed=5)
    window, first = start_viewer(s, height, texture)
    navigate_and_toggle(s, window, first)
    # Left then Right turns back to the same view.
    picture = s.grab_view(window)
    s.key("Left")
    s.wait_view_change(window, picture, "the turn")
    s.key("Right")
    s.wait_view_equal(window, picture, "the turn back")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")


def real_pair(s, name):
    folder = os.path.join(s.options.testdata, "terrain", name)
    height = os.path.join(folder, name + "_1201_height.tif")
    texture = os.path.join(folder, name + "_1201_texture.tif")
    if not (os.path.exists(height) and os.path.exists(texture)):
        raise Skip("real terrain %s not found under %s" % (name, folder))
    return height, texture


def case_real_terrain(s):
    height, texture = real_pair(s, "rainier")
    window, first = start_viewer(s, height, texture)
    s.key("ctrl+x")
    textured = s.wait_view_change(window, first, "the texture")
    s.key("Page_Up")
    s.wait_view_change(window, textured, "the roll")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")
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
        window, _ = start_viewer(s, height, texture)
        s.key("ctrl+x")
        s.wait_view_change(window, s.grab_view(window), "the texture")
        picture = s.wait_view_rest(window, "the textured picture at rest")
        s.key("ctrl+q")
        s.check_exit_zero("Ctrl+Q did not exit with 0")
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
    height, texture = generate(s, "300x200", seed=8)
    window, first = start_viewer(s, height, texture)
    s.key("ctrl+x")
    shown = s.wait_view_change(window, first, "the texture")
    target = s.path("view.png")
    saved = save_png_snapshot(s, window, target)
    size = s.run(["identify", "-format", "%w %h", target]).stdout.decode()
    check(size == "640 480", "snapshot is %s, not 640 480" % size)
    s.point_into(window)
    check(s.grab_view(window) == shown, "the view changed during the snapshot")
    check(saved == shown, "the snapshot differs from the view")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")


def case_level_of_detail_at_rest(s):
    """Flying with level of detail, the picture at rest is the exact one:
    the same pixels as with Level of Detail turned off at that camera."""
    height, texture = generate(s, "300x200", seed=9)
    window, _ = start_viewer(s, height, texture, level_of_detail=True)
    s.key("ctrl+x")
    for key in ("Up", "Up", "Left", "Up"):
        s.key(key)
    at_rest = s.wait_view_rest(window, "the picture at rest")
    s.key("ctrl+l")
    time.sleep(1.0)
    exact = s.wait_view_rest(window, "the exact picture", quiet=1.0)
    check(exact == at_rest, "the picture at rest differs from the exact picture in %d bytes"
          % sum(a != b for a, b in zip(exact[2], at_rest[2])))
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")


def case_close_window(s):
    height, texture = generate(s, "128", seed=2)
    window, _ = start_viewer(s, height, texture)
    result = s.run([s.options.close_window, str(window)])
    check(result.returncode == 0, "close-window failed: " + result.stderr.decode())
    s.check_exit_zero("closing the window did not exit with 0")


def case_cancel_height_chooser(s):
    start(s)
    s.wait_window("Select height data:")
    check(s.find_window("Graphics Program") is None, "main window shown before the files were chosen")
    s.cancel_chooser("Select height data:")
    s.check_exit_zero("Escape in the height chooser did not exit with 0")
    check(s.stderr() == "", "standard error was %r" % s.stderr())


def case_unreadable_first_argument(s):
    height, texture = generate(s, "128", seed=4)
    missing = s.path("no-such-height.tif")
    start(s, missing, height)
    s.answer_chooser("Select texture data:", texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    first = s.wait_drawn(window)
    s.key("ctrl+x")
    s.wait_view_change(window, first, "the texture picked in the chooser")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")
    expected = ["Reading terrain data from file: " + missing, "Could not read terrain data from file: " + missing,
                "Reading terrain data from file: " + height]
    check(progress_lines(s.stderr()) == expected, "progress lines were %r" % progress_lines(s.stderr()))


def case_choosers_ask_again_for_unreadable_height(s):
    height, texture = generate(s, "128", seed=6)
    bad = s.path("broken.tif")
    with open(bad, "wb") as f:
        f.write(b"II*\0not a tiff at all")
    start(s)
    s.answer_chooser("Select height data:", bad)
    s.answer_chooser("Select height data:", height)
    s.answer_chooser("Select texture data:", texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    first = s.wait_drawn(window)
    s.key("ctrl+x")
    s.wait_view_change(window, first, "the texture")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")
    check(progress_lines(s.stderr()) == ["Could not read terrain data from file: " + bad],
          "messages were %r" % progress_lines(s.stderr()))


def case_cancel_after_unreadable_height(s):
    start(s)
    s.answer_chooser("Select height data:", s.path("missing.tif"))
    s.cancel_chooser("Select height data:")
    s.check_exit_zero("Escape in the second height chooser did not exit with 0")
    check(s.find_window("Graphics Program") is None, "main window shown")


def case_one_pixel_wide_terrain(s):
    height, texture = generate(s, "1x64", seed=1)
    start(s, height, texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    grey = CLEAR_GREY * (VIEW_SIZE[0] * VIEW_SIZE[1])
    s.wait_view_equal(window, (VIEW_SIZE[0], VIEW_SIZE[1], grey), "a frame of the clear colour")
    s.key("ctrl+x")
    s.key("Up")
    time.sleep(1.0)
    check(s.grab_view(window)[2] == grey, "a grid without cells drew something")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")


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
        window, first = start_viewer(s, height, texture)
        s.key("ctrl+x")
        s.wait_view_change(window, first, "the texture")
        picture = s.wait_view_rest(window, "the textured picture at rest")
        s.key("ctrl+q")
        s.check_exit_zero("Ctrl+Q did not exit with 0")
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
    _, texture = generate(s, "64", seed=2)
    window, first = start_viewer(s, cut, hostile, tile, texture)
    check(s.find_window("Select height data:") is None, "the height chooser was shown")
    s.key("ctrl+x")
    s.wait_view_change(window, first, "the texture")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")
    expected = ["Reading terrain data from file: " + cut, "Could not read terrain data from file: " + cut,
                "Reading terrain data from file: " + hostile, "Could not read terrain data from file: " + hostile,
                "Reading terrain data from file: " + tile, "Reading texture data from file: " + texture]
    check(progress_lines(s.stderr()) == expected, "progress lines were %r" % progress_lines(s.stderr()))
    lines = s.stderr().splitlines()
    for name in (cut, hostile):
        at = lines.index("Reading terrain data from file: " + name)
        check(lines[at + 1].startswith(("GDAL: ", "TIFF")), "no message after %s: %r" % (name, lines[at + 1:at + 2]))
    check(not [line for line in lines if line.startswith(("ERROR ", "Warning "))],
          "GDAL wrote in its own format: %r" % s.stderr())


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


if __name__ == "__main__":
    main(CASES, arguments)
