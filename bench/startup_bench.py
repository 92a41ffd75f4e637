#!/usr/bin/env python3
"""How the viewer answers while it starts on large files: the time from the
start to the window being shown, the time a File menu takes to open (Alt+F)
every 0.3 s for a while, the time the window takes to be drawn again after
it was unmapped and mapped, and the time from Ctrl+Q to the end of the
process. Each run is on a private Xvfb; all cores and 2 cores (taskset -c
0,1 or BENCH_TWO_CORES, LP_NUM_THREADS=2), one line each.

usage: startup_bench.py VIEWER HEIGHT_FILE TEXTURE_FILE [PROBES]
  e.g. build/terrain/terrain-gen --size 16384 z.tif rgb.tif
       python3 bench/startup_bench.py build/terrain/terrain z.tif rgb.tif 8
"""

import os
import subprocess
import sys
import tempfile
import time

from private_xvfb import pinned, start_xvfb

TITLE = "^Graphics Program$"
# A pixel of the window's menu bar, right of the menus' names: black while
# the window waits to be drawn again.
MENU_BAR_PIXEL = "1x1+400+10"


def run_once(viewer, height, texture, two_cores, probes):
    with tempfile.TemporaryDirectory() as folder:
        xvfb, display = start_xvfb()
        viewer_process = None
        try:
            env = dict(os.environ, DISPLAY=display)
            command = [viewer, height, texture]
            if two_cores:
                command, env = pinned(command, env)

            def xdotool(*args):
                return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout.split()

            def shown():
                return len(xdotool("search", "--onlyvisible", "--pid", str(viewer_process.pid), "--name", ""))

            start = time.monotonic()
            with open(os.path.join(folder, "stderr"), "w") as err:
                viewer_process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=err)
            window = None
            while not window:
                found = xdotool("search", "--onlyvisible", "--pid", str(viewer_process.pid), "--name", TITLE)
                window = found[0] if found else None
                time.sleep(0.005)
            mapped = time.monotonic() - start
            xdotool("windowfocus", window)
            menus = []
            for _ in range(probes):
                before = shown()
                asked = time.monotonic()
                xdotool("key", "alt+f")
                while shown() <= before and time.monotonic() - asked < 30:
                    time.sleep(0.002)
                menus.append(time.monotonic() - asked)
                xdotool("key", "Escape")
                time.sleep(0.25)
            xdotool("windowunmap", "--sync", window)
            asked = time.monotonic()
            xdotool("windowmap", "--sync", window)
            while time.monotonic() - asked < 30:
                pixel = subprocess.run(["import", "-window", window, "-crop", MENU_BAR_PIXEL, "txt:-"], env=env,
                                       capture_output=True, text=True).stdout
                if "black" not in pixel:
                    break
            exposed = time.monotonic() - asked
            xdotool("windowfocus", window)
            quit_at = time.monotonic() - start
            asked = time.monotonic()
            xdotool("key", "ctrl+q")
            status = viewer_process.wait(timeout=120)
            ended = time.monotonic() - asked
        finally:
            if viewer_process and viewer_process.poll() is None:
                viewer_process.kill()
                viewer_process.wait()
            xvfb.terminate()
            xvfb.wait()
    return mapped, menus, exposed, quit_at, ended, status


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    viewer, height, texture = sys.argv[1:4]
    probes = int(sys.argv[4]) if len(sys.argv) > 4 else 8
    print("%-6s %10s %26s %10s %14s %8s" % ("cores", "window s", "menu ms: median / worst", "expose ms",
                                            "Ctrl+Q ms (at)", "status"))
    for two_cores in (False, True):
        mapped, menus, exposed, quit_at, ended, status = run_once(viewer, height, texture, two_cores, probes)
        ordered = sorted(menus)
        print("%-6s %10.2f %18.0f / %5.0f %10.0f %8.0f (%.1f s) %6d" % (
            "2" if two_cores else "all", mapped, ordered[len(ordered) // 2] * 1000, ordered[-1] * 1000,
            exposed * 1000, ended * 1000, quit_at, status))


if __name__ == "__main__":
    main()
