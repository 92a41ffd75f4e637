#!/usr/bin/env python3
"""End-to-end tests of the viewer's options with a value: the picture
--snapshot writes against the one the window's own snapshot saves for the
same view, and --snapshot failing with a message and no dialog.

usage: command_line_e2e.py --terrain BIN --terrain-gen BIN --close-window BIN
                           --graphics-program BIN --testdata DIR [--window-manager] CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import time

from e2e.driver import check, main, parse_ppm
from e2e.terrain_session import arguments, generate, save_png_snapshot, start

# A view that is not the start one: north-east of the first grid point,
# high up, looking south-east and down.
VIEW = ["--size", "400x300", "--camera", "2000,3000,9000,1,-0.6,-0.4", "--texture", "on",
        "--vertical-scale", "2"]


def command_snapshot(s, target, *args):
    """Runs the viewer with --snapshot target; its exit status and the
    picture written to a PNG target (None when there is none)."""
    start(s, *args[:-2], "--snapshot", target, *args[-2:])
    status = s.exit_status()
    if not os.path.exists(target) or not target.endswith(".png"):
        return status, None
    return status, parse_ppm(s.run(["pngtopnm", target]).stdout)


def case_snapshot_option_is_the_windows_snapshot(s):
    height, texture = generate(s, "300x200", seed=8)
    start(s, *VIEW, height, texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    s.wait_drawn(window, size=(400, 300))
    # Every frame exact, so the view shown is the picture the snapshots save.
    s.key("ctrl+l")
    shown = s.wait_view_rest(window, "the exact picture", quiet=0.6, size=(400, 300))
    in_window = save_png_snapshot(s, window, s.path("window.png"))
    check(in_window[:2] == (400, 300), "the window's snapshot is %dx%d" % in_window[:2])
    check(in_window == shown, "the window's snapshot differs from its view")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")
    status, written = command_snapshot(s, s.path("command.png"), *VIEW, height, texture)
    check(status == 0, "--snapshot ended with %d: %s" % (status, s.stderr()))
    check(written == in_window, "--snapshot differs from the window's snapshot in %d bytes"
          % (sum(a != b for a, b in zip(written[2], in_window[2])) if written else -1))


def case_snapshot_option_twice_the_view(s):
    height, texture = generate(s, "300x200", seed=9)
    view = ["--texture", "on", "--camera", "0,0,4000,1,-0.5,-0.2"]
    status, large = command_snapshot(s, s.path("large.png"), "--size", "640x480", *view, height, texture)
    check(status == 0, "the 640x480 snapshot ended with %d: %s" % (status, s.stderr()))
    status, twice = command_snapshot(s, s.path("twice.png"), "--size", "320x240", "--snapshot-size", "2x", *view,
                                     height, texture)
    check(status == 0, "the 2x snapshot ended with %d: %s" % (status, s.stderr()))
    check(twice[:2] == (640, 480), "the 2x snapshot is %dx%d" % twice[:2])
    check(twice == large, "2x the view differs from the view at twice its size in %d bytes"
          % sum(a != b for a, b in zip(twice[2], large[2])))
    # Larger than the GL draws at once: the tiles make one picture of it.
    huge = s.path("huge.tif")
    status, _ = command_snapshot(s, huge, "--snapshot-size", "5000x300", *view, height, texture)
    check(status == 0, "the 5000x300 snapshot ended with %d: %s" % (status, s.stderr()))
    size = s.run(["identify", "-format", "%m %w %h", huge]).stdout.decode()
    check(size == "TIFF 5000 300", "the 5000x300 snapshot is %s" % size)


def case_snapshot_option_iconic(s):
    """Under a window manager an iconic window shows no view until it is
    opened: --snapshot opens it and writes the same picture."""
    height, texture = generate(s, "128", seed=5)
    status, plain = command_snapshot(s, s.path("plain.png"), "--texture", "on", height, texture)
    check(status == 0, "--snapshot ended with %d: %s" % (status, s.stderr()))
    status, iconic = command_snapshot(s, s.path("iconic.png"), "-iconic", "--texture", "on", height, texture)
    check(status == 0, "-iconic --snapshot ended with %d: %s" % (status, s.stderr()))
    check(iconic == plain, "the iconic window's snapshot differs")


def ended_alone(s, what):
    """The program ends by itself, non-zero; a dialog would have kept it
    waiting. Its status and standard error."""
    started = time.monotonic()
    status = s.exit_status()
    check(status > 0, "%s: ended with status %d" % (what, status))
    check(time.monotonic() - started < 30, "%s: took %.0f s to end" % (what, time.monotonic() - started))
    return status, s.stderr()


def case_snapshot_option_failures(s):
    height, texture = generate(s, "128", seed=3)
    folder = s.path("no-such-folder")
    target = os.path.join(folder, "view.png")
    start(s, "--snapshot", target, height, texture)
    _, said = ended_alone(s, "a snapshot into a missing folder")
    check('terrain: Could not save the snapshot to "%s": No such file or directory.' % target in said,
          "standard error was %r" % said)
    check(not os.path.exists(folder), "the folder was made")
    # A file named that cannot be read: no chooser asks for another.
    missing = s.path("missing.tif")
    start(s, "--snapshot", s.path("view.png"), height, missing)
    status, said = ended_alone(s, "an unreadable texture")
    check(status == 1, "an unreadable texture ended with %d" % status)
    check("Could not read texture data from file: " + missing in said, "standard error was %r" % said)
    check("terrain: no snapshot: not every file named could be read" in said, "standard error was %r" % said)
    check(not os.path.exists(s.path("view.png")), "a snapshot was written")
    # No file at all: the usage.
    start(s, "--snapshot", s.path("view.png"))
    status, said = ended_alone(s, "no height file")
    check(status == 2, "no height file ended with %d" % status)
    check(said.startswith("terrain: --snapshot wants a HEIGHT_FILE after the options\nusage:"),
          "standard error was %r" % said)


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


if __name__ == "__main__":
    main(CASES, arguments)
