"""What the terrain viewer's end-to-end cases share: their command line,
making a terrain, starting the viewer and saving a snapshot through its
dialog. The cases themselves run through driver.py beside it."""

import os

from .driver import check, parse_ppm, wait_for


def arguments(parser):
    parser.add_argument("--terrain", required=True)
    parser.add_argument("--terrain-gen", required=True)
    parser.add_argument("--terrain-render")
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--graphics-program", required=True)
    parser.add_argument("--status-line-sample")
    parser.add_argument("--testdata", required=True, type=os.path.abspath)


def start(s, *args, **kw):
    s.start(s.options.terrain, *args, **kw)


def start_viewer(s, height, texture, *more, level_of_detail=False):
    """Starts the viewer on the files; its window, focused, and the first
    frame. Unless asked for level of detail, Ctrl+L turns it off first, so
    that every frame is the exact picture."""
    start(s, height, texture, *more)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    first = s.wait_drawn(window)
    if level_of_detail:
        return window, first
    s.key("ctrl+l")
    return window, s.wait_view_rest(window, "the exact first frame", quiet=0.6)


def generate(s, size, seed=1, ext="tif"):
    height, texture = s.path("z%s_%d.%s" % (size, seed, ext)), s.path("rgb%s_%d.%s" % (size, seed, ext))
    result = s.run([s.options.terrain_gen, "--size", size, "--seed", str(seed), height, texture])
    check(result.returncode == 0, "terrain-gen failed: " + result.stderr.decode())
    return height, texture


def save_png_snapshot(s, window, target):
    """Saves the view through Ctrl+P and the dialog; the saved picture."""
    s.point_into(window)
    s.key("ctrl+p")
    s.answer_chooser("Save PNG Snapshot", target)
    wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, "the snapshot file")
    wait_for(lambda: s.run(["pngcheck", "-q", target]).returncode == 0, "a whole PNG snapshot")
    return parse_ppm(s.run(["pngtopnm", target]).stdout)
