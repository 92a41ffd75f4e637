#!/usr/bin/env python3
"""The viewer's memory on large pairs: its peak resident size (VmHWM) and
its resident size once it rests, in MB and in bytes a grid point, and the
seconds from the start until it rests (no CPU time used for 3 s once the
window shows). Each run is the real viewer on a private Xvfb, all cores
and 2 cores (taskset -c 0,1 or BENCH_TWO_CORES, LP_NUM_THREADS=2), side by side.

usage: memory_bench.py VIEWER HEIGHT_FILE TEXTURE_FILE [HEIGHT_FILE TEXTURE_FILE ...]
  e.g. sh /work/shared/testdata/terrain/make-large.sh large 8193
       python3 bench/memory_bench.py build/terrain/terrain large/rainier_8193_height.tif large/rainier_8193_texture.tif
"""

import os
import subprocess
import sys
import time

from process_status import status_kb
from private_xvfb import pinned, start_xvfb

TITLE = "^Graphics Program$"
QUIET_SECONDS = 3.0
LIMIT_SECONDS = 900.0


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def grid_points(height_file):
    info = subprocess.run(["gdalinfo", height_file], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if line.startswith("Size is "):
            width, height = (int(v) for v in line[8:].split(","))
            return width * height, "%dx%d" % (width, height)
    sys.exit("cannot tell the size of " + height_file)


def run_once(viewer, height, texture, two_cores):
    xvfb, display = start_xvfb()
    viewer_process = None
    try:
        env = dict(os.environ, DISPLAY=display)
        command = [viewer, height, texture]
        if two_cores:
            command, env = pinned(command, env)
        start = time.monotonic()
        viewer_process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pid = viewer_process.pid
        shown = False
        last_ticks, quiet_since = -1, time.monotonic()
        while time.monotonic() - start < LIMIT_SECONDS and viewer_process.poll() is None:
            time.sleep(0.25)
            if not shown:
                shown = bool(subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", TITLE],
                                            env=env, capture_output=True, text=True).stdout.split())
                continue
            ticks = cpu_ticks(pid)
            if ticks != last_ticks:
                last_ticks, quiet_since = ticks, time.monotonic()
            elif time.monotonic() - quiet_since >= QUIET_SECONDS:
                break
        if viewer_process.poll() is not None:
            return None
        rested = quiet_since - start
        return status_kb(pid, "VmHWM") * 1024, status_kb(pid, "VmRSS") * 1024, rested
    finally:
        if viewer_process and viewer_process.poll() is None:
            viewer_process.kill()
            viewer_process.wait()
        xvfb.terminate()
        xvfb.wait()


def main():
    if len(sys.argv) < 4 or len(sys.argv) % 2 != 0:
        sys.exit(__doc__)
    viewer, pairs = sys.argv[1], sys.argv[2:]
    print("%-12s %5s %10s %8s %10s %8s %9s" % ("grid", "cores", "peak MB", "B/point", "rest MB", "B/point",
                                              "rest s"))
    for k in range(0, len(pairs), 2):
        points, name = grid_points(pairs[k])
        for two_cores in (False, True):
            figures = run_once(viewer, pairs[k], pairs[k + 1], two_cores)
            if figures is None:
                print("%-12s %5s  failed" % (name, "2" if two_cores else "all"))
                continue
            peak, rest, seconds = figures
            print("%-12s %5s %10.0f %8.1f %10.0f %8.1f %9.1f" % (name, "2" if two_cores else "all", peak / 1e6,
                                                               peak / points, rest / 1e6, rest / points, seconds),
                  flush=True)


if __name__ == "__main__":
    main()
