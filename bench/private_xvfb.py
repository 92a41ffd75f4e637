"""An Xvfb of the benchmark's own: it picks a free display number itself
(-displayfd), so that two benchmarks on one machine never share or fight
over a display."""

import os
import subprocess
import sys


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
