"""An Xvfb of the benchmark's own: it picks a free display number itself
(-displayfd), so that two benchmarks on one machine never share or fight
over a display."""

import os
import re
import subprocess
import sys


def two_core_set():
    """The cores the second runs are pinned to: BENCH_TWO_CORES (a taskset
    list such as "2,3"), "0,1" when unset or not such a list."""
    chosen = os.environ.get("BENCH_TWO_CORES", "")
    return chosen if re.fullmatch(r"[0-9]+([,-][0-9]+)*", chosen) else "0,1"


def pinned(command, env):
    """The command and its environment for a run on the two cores."""
    return ["taskset", "-c", two_core_set()] + command, dict(env, LP_NUM_THREADS="2")


def start_xvfb():
    """An Xvfb that picks a free display itself (-displayfd); its process
    and display name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 32)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.endswith(b"\n"):
        xvfb.kill()
        xvfb.wait()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()
