#!/usr/bin/env python3
"""The viewer's window on a desktop: resized by the user and by View >
Display size, the keyboard focus, and closing through the window manager.
Each case runs on a private X server (see tests/e2e/driver.py); most run
both with openbox and with no window manager.

usage: desktop_e2e.py --terrain BIN --terrain-gen BIN --close-window BIN
                      --graphics-program BIN --testdata DIR [--window-manager] CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import time

from e2e.driver import (CLEAR_GREY, VIEW_OFFSET, WINDOW_EXTRA, Failure, check, main, progress_lines,
                        wait_for)
from e2e.terrain_session import arguments, generate, save_png_snapshot, start_viewer


def view_size_of(window_size):
    return (window_size[0] - WINDOW_EXTRA[0], window_size[1] - WINDOW_EXTRA[1])


def check_view_shows(s, window, view_size, name):
    """The view is drawn at its new size: a snapshot has exactly that size
    and the pixels the screen shows."""
    s.point_into(window)
    shown = s.wait_drawn(window, view_size)
    saved = save_png_snapshot(s, window, s.path(name))
    check(saved[:2] == view_size, "the snapshot is %dx%d, not %dx%d" % (saved[:2] + view_size))
    check(saved == shown, "the snapshot differs from the view on the screen")


def case_user_resize(s):
    """The user makes the window larger (the manager asked to, or the X
    server alone): the view takes all the new room."""
    height, texture = generate(s, "256", seed=11)
    window, _ = start_viewer(s, height, texture)
    hints = s.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"]).stdout.decode()
    check("maximum size: 650 by 550" not in hints, "the window may not grow: " + hints.strip())
    s.run(["xdotool", "windowsize", "--sync", str(window), "900", "700"])
    s.wait_size(window, (900, 700), "the resize to 900x700")
    check_view_shows(s, window, view_size_of((900, 700)), "resized.png")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")


# The View > Display size items by their underlined digit, and the window
# each gives; from 640x480 each pick changes the size.
DISPLAY_SIZES = [("3", (320, 240)), ("8", (800, 600)), ("6", (640, 480)), ("1", (1024, 768))]


def case_display_sizes(s):
    """Every Display size item gives the window that holds exactly that
    view (1034 x 838 for 1024 x 768), and the window keeps it."""
    height, texture = generate(s, "256", seed=12)
    window, _ = start_viewer(s, height, texture)
    for digit, view in DISPLAY_SIZES:
        s.point_into(window)
        s.open_menus("alt+v", "s")
        s.key(digit)
        expected = (view[0] + WINDOW_EXTRA[0], view[1] + WINDOW_EXTRA[1])
        s.wait_size(window, expected, "Display size %dx%d" % view)
        s.wait_drawn(window, view)
    check_view_shows(s, window, DISPLAY_SIZES[-1][1], "display-size.png")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")


def turn_changes_picture(s, window, what):
    """A turn still reaches the view: the picture changes, and turning back
    gives it again."""
    before = s.grab_view(window)
    s.key("Left")
    try:
        s.wait_view_change(window, before, "the turn", timeout=10)
    except Failure:
        raise Failure("the turn did not reach the view " + what)
    s.key("Right")
    s.wait_view_equal(window, before, "the turn back " + what)


def status_line(s, window):
    x, y, w, h = s.geometry(window)
    view = view_size_of((w, h))
    top = VIEW_OFFSET[1] + view[1] + 5
    return s.grab(x, y + top, w, h - top)


def status_line_off_view(s, window):
    """The status strip with the pointer resting on it: off the view, so
    the strip holds no readout of the point under the pointer."""
    x, y, w, h = s.geometry(window)
    # Without --sync, which would wait for good when the pointer is there already.
    s.run(["xdotool", "mousemove", str(x + 20), str(y + h - 17)])
    time.sleep(0.3)
    return status_line(s, window)


def cancel_snapshot(s, window):
    s.key("ctrl+p")
    s.cancel_chooser("Save PNG Snapshot")
    s.point_into(window)


def case_focus_stays_in_view(s):
    """Keys the view does not use (Tab, Alt+Page_Up) leave it the focus, so
    does a cancelled dialog, a click on the status line does not take it,
    and a click in the view keeps it: every later turn reaches the view, and
    the status line never shows a cursor."""
    height, texture = generate(s, "256", seed=13)
    window, _ = start_viewer(s, height, texture)
    turn_changes_picture(s, window, "when the window first shows")
    strip = status_line_off_view(s, window)
    x, y, w, h = s.geometry(window)
    steps = [
        ("after Tab", lambda: s.key("Tab")),
        ("after shift+Tab", lambda: s.key("shift+Tab")),
        ("after Alt+Page_Up", lambda: s.key("alt+Page_Up")),
        ("after the snapshot dialog was cancelled", lambda: cancel_snapshot(s, window)),
        ("after a click on the status line", lambda: s.click(x + w // 2, y + h - 17)),
        ("after a click in the view", lambda: s.click(x + w // 2, y + VIEW_OFFSET[1] + 100)),
    ]
    for what, act in steps:
        act()
        time.sleep(0.3)
        check(status_line_off_view(s, window) == strip, "the status line changed " + what)
        turn_changes_picture(s, window, what)
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")


def shell_picture(s, window):
    """The view once it shows the shell's picture: light grey, with a
    black cross over its whole width and height."""
    picture = s.grab_view(window)
    width, height, pixels = picture
    drawn = pixels[:3] == CLEAR_GREY and pixels.count(b"\0\0\0") >= width + height - 1
    return picture if drawn else None


def case_unused_arrows_keep_focus(s):
    """In the bare shell no arrow is used: each goes on, past the view, to
    nothing. The focus stays in the view, so the status line takes no
    cursor and nothing in the window changes; the menu shortcut still
    works."""
    s.start(s.options.graphics_program)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    before = wait_for(lambda: shell_picture(s, window), "the shell's picture")
    whole = s.grab_window(window)
    for key in ("Left", "Right", "Up", "Down", "Tab"):
        s.key(key)
        time.sleep(0.3)
        check(s.grab_window(window) == whole, "the window changed after " + key)
    check(s.grab_view(window) == before, "the picture changed")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")


def case_close_through_manager(s):
    """The user closes the window through the manager (Alt+F4 in openbox,
    which sends WM_DELETE_WINDOW): the viewer ends with status 0."""
    check(s.has_manager, "this case needs the window manager")
    height, texture = generate(s, "128", seed=14)
    window, _ = start_viewer(s, height, texture)
    protocols = s.run(["xprop", "-id", str(window), "WM_PROTOCOLS"]).stdout.decode()
    check("WM_DELETE_WINDOW" in protocols, "the window does not take WM_DELETE_WINDOW: " + protocols)
    s.key("alt+F4")
    s.check_exit_zero("closing through the manager did not exit with 0")
    check(progress_lines(s.stderr()) == ["Reading terrain data from file: " + height,
                                         "Reading texture data from file: " + texture],
          "standard error was %r" % s.stderr())


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


if __name__ == "__main__":
    main(CASES, arguments)
