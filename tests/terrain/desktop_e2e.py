#!/usr/bin/env python3
"""The viewer's window on a desktop, with a window manager or none: closing
through the manager. Each case runs on a private X server (see
tests/e2e/driver.py).

usage: desktop_e2e.py --terrain BIN --terrain-gen BIN --close-window BIN
                      --graphics-program BIN --testdata DIR [--window-manager] CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from driver import check, main, progress_lines  # noqa: E402
from terrain_session import arguments, generate, start_viewer  # noqa: E402


def case_close_through_manager(s):
    """The user closes the window through the manager (Alt+F4 in openbox,
    which sends WM_DELETE_WINDOW): the viewer ends with status 0."""
    check(s.has_manager, "this case needs the window manager")
    height, texture = generate(s, "128", seed=14)
    window, _ = start_viewer(s, height, texture)
    protocols = s.run(["xprop", "-id", str(window), "WM_PROTOCOLS"]).stdout.decode()
    check("WM_DELETE_WINDOW" in protocols, "the window does not take WM_DELETE_WINDOW: " + protocols)
    s.key("alt+F4")
    check(s.exit_status() == 0, "closing through the manager did not exit with 0")
    check(progress_lines(s.stderr()) == ["Reading terrain data from file: " + height,
                                         "Reading texture data from file: " + texture],
          "standard error was %r" % s.stderr())


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


if __name__ == "__main__":
    main(CASES, arguments)
