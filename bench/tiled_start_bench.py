#!/usr/bin/env python3
"""How the viewer starts on a large elevation model read whole and opened
tiled: the seconds to the window, to the first picture (the first pixels of
terrain in the view), the peak resident size (VmHWM), the milliseconds from
a key (Left) to the picture it turns to, seen from outside, the longest
the event loop kept a File menu waiting (Alt+F every 0.2 s, ten times, from
the first picture on, while a tiled model streams), and, as a check from
inside, the longest the viewer's own 5 ms timer found its loop late from the
first picture to the last key (GRAPHICS_LOOP_LATENESS). Keys are typed and
windows watched through one X connection kept open (x_client.py), so no
tool's start-up is in the figures. Each run is the real viewer on a private
Xvfb; whole and tiled,
all cores and 2 cores (taskset -c 0,1 or BENCH_TWO_CORES, LP_NUM_THREADS=2),
one line each.

usage: tiled_start_bench.py VIEWER HEIGHT_FILE TEXTURE_FILE [PROBES [tiled|http]]
  e.g. build/terrain/terrain-gen --size 16385 z.tif rgb.tif
       gdal_translate -q -ot UInt16 -scale 0 255 0 25500 -of COG z.tif z_cog.tif
       python3 bench/tiled_start_bench.py build/terrain/terrain z_cog.tif rgb.tif
The whole read sets TERRAIN_TILE_ABOVE_POINTS past the model's points; the
tiled start sets it to 0. With "tiled" only the tiled start is measured (a
model past the usable memory opens tiled either way, as a 65537 x 65537
mosaic does). With "http" the tiled start opens the height file by URL
from a web server on the loopback address serving its folder
(loopback_nginx.py).
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import loopback_nginx
from process_status import status_kb
from private_xvfb import pinned, start_xvfb
from x_client import MAP_NOTIFY, UNMAP_NOTIFY, XClient

TITLE = "^Graphics Program$"
LIMIT_SECONDS = 180.0
PROBE_SECONDS = 0.2


def grey(pixel):
    return (pixel >> 16) & 255 == pixel & 255 and (pixel >> 8) & 255 == pixel & 255


def grid_points(height_file):
    info = subprocess.run(["gdalinfo", height_file], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if line.startswith("Size is "):
            width, height = (int(v) for v in line[8:].split(","))
            return width * height, "%dx%d" % (width, height)
    sys.exit("cannot tell the size of " + height_file)


def wait_until(predicate, limit=LIMIT_SECONDS):
    start = time.monotonic()
    while time.monotonic() - start < limit:
        value = predicate()
        if value:
            return value
        time.sleep(0.002)
    return None


class Run:
    def __init__(self, viewer, height, texture, tiled, points, two_cores):
        self.xvfb, self.display = start_xvfb()
        self.env = dict(os.environ, DISPLAY=self.display, GRAPHICS_LOOP_LATENESS="1",
                        TERRAIN_TILE_ABOVE_POINTS="0" if tiled else str(points * 4))
        command = [viewer, "--", height, texture]
        if two_cores:
            command, self.env = pinned(command, self.env)
        self.err = tempfile.TemporaryFile(mode="w+")
        self.start = time.monotonic()
        self.process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=self.err)
        self.client = XClient(self.display)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout.split()

    def menu_wait(self):
        """Seconds from Alt+F to the menu's window being mapped."""
        self.client.drain()
        asked = time.monotonic()
        self.client.keys("Alt_L", "f")
        self.client.wait_event(MAP_NOTIFY, 30)
        waited = time.monotonic() - asked
        self.client.keys("Escape")
        self.client.wait_event(UNMAP_NOTIFY, 2)
        return waited

    def inside_wait(self, since, until):
        """The longest the viewer's own timer found its event loop late
        between the two times (its loop-late lines)."""
        self.err.seek(0)
        worst = 0.0
        for line in self.err:
            words = line.split()
            if len(words) == 3 and words[0] == "loop-late" and since <= float(words[1]) <= until:
                worst = max(worst, float(words[2]) / 1e3)
        return worst

    def measure(self, probes):
        found = wait_until(lambda: self.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid),
                                                "--name", TITLE))
        if not found:
            return None
        figures = {"window": time.monotonic() - self.start}
        window = found[0]
        geometry = dict(w.split("=") for w in self.xdotool("getwindowgeometry", "--shell", window))
        corner = (max(int(geometry["X"]), 0), max(int(geometry["Y"]), 0))
        self.xdotool("windowfocus", window)
        width, row = 640, 440
        strip = self.client.strip
        if not wait_until(lambda: any(not grey(p) for p in strip(corner, row, width))):
            return None
        first = time.monotonic()
        figures["first"] = first - self.start
        # The model streams in after the first picture: the menu still answers.
        menus = []
        for _ in range(10):
            menus.append(self.menu_wait())
            time.sleep(PROBE_SECONDS)
        figures["menu"] = max(menus)
        keys = []
        for k in range(probes):
            before = strip(corner, row - 100, width, 2)
            asked = time.monotonic()
            self.client.keys("Left" if k % 2 == 0 else "Right")
            wait_until(lambda: strip(corner, row - 100, width, 2) != before, 30)
            keys.append(time.monotonic() - asked)
            time.sleep(0.3)
        figures["key"] = statistics.median(keys)
        figures["key_max"] = max(keys)
        figures["inside"] = self.inside_wait(first, time.monotonic())
        figures["peak"] = status_kb(self.process.pid, "VmHWM") * 1024
        self.xdotool("key", "ctrl+q")
        self.process.wait(timeout=120)
        return figures

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.client.close()
        self.err.close()
        self.xvfb.terminate()
        self.xvfb.wait()


def run_once(viewer, height, texture, tiled, points, two_cores, probes):
    run = Run(viewer, height, texture, tiled, points, two_cores)
    try:
        return run.measure(probes)
    finally:
        run.close()


def main():
    if len(sys.argv) not in (4, 5, 6) or (len(sys.argv) == 6 and sys.argv[5] not in ("tiled", "http")):
        sys.exit(__doc__)
    viewer, height, texture = sys.argv[1:4]
    probes = int(sys.argv[4]) if len(sys.argv) >= 5 else 6
    mode = sys.argv[5] if len(sys.argv) == 6 else "both"
    points, size = grid_points(height)
    if mode == "http":
        folder, name = os.path.split(os.path.abspath(height))
        with loopback_nginx.serve(folder) as base:
            measure(viewer, base + name, texture, points, size, probes, (True,))
    else:
        measure(viewer, height, texture, points, size, probes, (True,) if mode == "tiled" else (False, True))


def measure(viewer, height, texture, points, size, probes, paths):
    print("%s (%s), view 640x480" % (height, size))
    print("%-6s %-9s %8s %8s %9s %9s %9s %9s %9s" % ("path", "cores", "window", "first", "peak MB", "key ms",
                                                       "key max", "menu ms", "loop ms"))
    for tiled in paths:
        for two_cores in (False, True):
            f = run_once(viewer, height, texture, tiled, points, two_cores, probes)
            path, cores = "tiled" if tiled else "whole", "2" if two_cores else "all"
            if not f:
                print("%-6s %-9s did not draw within %.0f s" % (path, cores, LIMIT_SECONDS))
                continue
            print("%-6s %-9s %7.2fs %7.2fs %9.0f %9.1f %9.1f %9.1f %9.1f" % (
                path, cores, f["window"], f["first"], f["peak"] / 1e6, f["key"] * 1e3, f["key_max"] * 1e3,
                f["menu"] * 1e3, f["inside"] * 1e3), flush=True)


if __name__ == "__main__":
    main()
