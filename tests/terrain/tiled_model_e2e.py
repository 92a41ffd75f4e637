#!/usr/bin/env python3
"""The viewer on an elevation model opened tiled (TERRAIN_TILE_ABOVE_POINTS=0
makes the real Rainier model open so): it opens, draws, answers a key, says
its readout is approximate and quits cleanly; its snapshot is close to the
whole read's exact one. Each case runs on a private X server (see tests/e2e/driver.py).

usage: tiled_model_e2e.py --terrain BIN --terrain-gen BIN --close-window BIN
                          --graphics-program BIN --testdata DIR CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import subprocess

from e2e.driver import Skip, check, main, parse_ppm, progress_lines, shows, wait_for
from e2e.terrain_session import arguments, start

TILED = {"TERRAIN_TILE_ABOVE_POINTS": "0"}
# A pixel is off when a channel differs by more than this.
OFF_LEVELS = 8


def rainier(s):
    name = os.path.join(s.options.testdata, "terrain", "source", "mt_rainier_90m.tif")
    if not os.path.exists(name):
        raise Skip("the Rainier model is not under %s" % s.options.testdata)
    return name


def snapshot(s, name, target, env):
    command = [s.options.terrain, "--snapshot", target, name]
    result = subprocess.run(command, env=dict(s.env, **env), check=False, capture_output=True)
    check(result.returncode == 0, "the snapshot failed: %s" % result.stderr.decode())
    return parse_ppm(s.run(["pngtopnm", target]).stdout)


def off_share(a, b):
    check(a[:2] == b[:2], "the pictures differ in size: %r and %r" % (a[:2], b[:2]))
    pa, pb = a[2], b[2]
    n = len(pa) // 3
    off = sum(1 for k in range(n) if max(abs(pa[3 * k + c] - pb[3 * k + c]) for c in range(3)) > OFF_LEVELS)
    return off / n


def case_tiled_model_opens_answers_and_quits(s):
    """Opened tiled, the model is drawn, a key turns the view, the readout
    gives a point's level, and Ctrl+Q ends the program with 0 and nothing
    said beyond the file's line."""
    name = rainier(s)
    texture = os.path.join(s.options.testdata, "terrain", "rainier", "rainier_1201_texture.tif")
    start(s, name, texture, env=TILED)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    first = s.wait_drawn(window)
    s.key("Left")
    s.wait_view_change(window, first, "the turn")
    wait_for(lambda: shows(s.read_text(window), "level"), "the readout giving the level under the pointer")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q on the tiled model")
    lines = progress_lines(s.stderr())
    expected = ["Reading terrain data from file: " + name, "Reading texture data from file: " + texture]
    check(lines == expected, "standard error said %r" % lines)


def case_tiled_snapshot_close_to_the_whole_reads(s):
    """The tiled model's snapshot from the start camera, drawn from its
    finest tiles, is the whole read's exact one but for under 1 % of its
    pixels off by more than 8 levels (0.12 % measured; its coarse level
    alone has 20 %, and a whole picture moved by two pixels a third)."""
    name = rainier(s)
    whole = snapshot(s, name, s.path("whole.png"), {})
    tiled = snapshot(s, name, s.path("tiled.png"), TILED)
    share = off_share(whole, tiled)
    print("pixels off by more than %d levels: %.4f" % (OFF_LEVELS, share))
    check(share < 0.01, "%.4f of the pixels are off" % share)
    check(share > 0.0, "the tiled snapshot is the whole read's: was the model opened tiled?")


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


if __name__ == "__main__":
    main(CASES, arguments)
