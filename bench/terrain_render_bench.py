#!/usr/bin/env python3
"""terrain-render against the viewer's --snapshot: the wall time of the
whole program (reading the files, the grid's preparation, the exact
picture, writing the PNG) for the same picture of a generated 4096 x 4096
grid and its texture, on all cores and on two (taskset -c 0,1 or BENCH_TWO_CORES,
with LP_NUM_THREADS=2), side by side; the median of a few runs each.

usage: xvfb-run -a python3 bench/terrain_render_bench.py [BUILD_DIR] [--size N] [--runs N]
The viewer needs the display; terrain-render runs with DISPLAY unset.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from private_xvfb import pinned

VIEW = ["--size", "640x480", "--texture", "on"]


def timed(command, env):
    began = time.monotonic()
    result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, check=False)
    seconds = time.monotonic() - began
    if result.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (result.returncode, " ".join(command), result.stderr.decode()))
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--size", type=int, default=4096)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    programs = {name: os.path.join(options.build, "terrain", name) for name in ("terrain", "terrain-render", "terrain-gen")}
    if "DISPLAY" not in os.environ:
        sys.exit("the viewer needs a display: run under xvfb-run -a")
    folder = tempfile.mkdtemp(prefix="terrain-render-bench-")
    try:
        height, texture = os.path.join(folder, "z.tif"), os.path.join(folder, "rgb.tif")
        subprocess.run([programs["terrain-gen"], "--size", str(options.size), height, texture], check=True,
                       capture_output=True)
        print("%d x %d grid, textured, 640 x 480 picture; seconds, the median of %d runs"
              % (options.size, options.size, options.runs))
        print("%-15s %9s %9s %7s" % ("program", "all cores", "2 cores", "ratio"))
        medians = {}
        for name in ("terrain", "terrain-render"):
            row = []
            for two in (False, True):
                env = dict(os.environ)
                prefix = []
                if two:
                    prefix, env = pinned([], env)
                if name == "terrain-render":
                    env.pop("DISPLAY", None)
                target = os.path.join(folder, "%s-%d.png" % (name, two))
                command = [*prefix, programs[name], *VIEW, "--snapshot", target, height, texture]
                row.append(statistics.median(timed(command, env) for _ in range(options.runs)))
            medians[name] = row
            print("%-15s %9.2f %9.2f %7.2f" % (name, row[0], row[1], row[1] / row[0]))
        render, viewer = medians["terrain-render"], medians["terrain"]
        print("terrain-render / viewer: %.2f on all cores, %.2f on 2 cores"
              % (render[0] / viewer[0], render[1] / viewer[1]))
        same = subprocess.run(["cmp", os.path.join(folder, "terrain-0.png"), os.path.join(folder, "terrain-render-0.png")],
                              capture_output=True).returncode == 0
        print("the two pictures are %s" % ("the same bytes" if same else "DIFFERENT"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
