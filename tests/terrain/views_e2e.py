#!/usr/bin/env python3
"""End-to-end tests of saved views: a view saved through View > Save view...
comes back, to the snapshot's byte, through --view and through View > Views,
each in a viewer started afresh with its views file in a private config
folder.

usage: views_e2e.py --terrain BIN --terrain-gen BIN --close-window BIN
                    --graphics-program BIN --testdata DIR [--window-manager] CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import time

from e2e.driver import Failure, check, main, wait_for
from e2e.terrain_session import arguments, generate, save_png_snapshot, start


def start_with_views(s, *args):
    """The viewer with its config folder in the case's own; its window,
    focused, once the picture rests."""
    start(s, *args, env={"XDG_CONFIG_HOME": s.path("config")})
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    s.wait_drawn(window)
    return window, s.wait_view_rest(window, "the picture at rest", quiet=1.0)


def pick_in_view_menu(s, window, downs, submenu=False):
    """Opens the View menu with Alt+V and picks the item downs places down,
    or with submenu the first item of the submenu there, once it is shown."""
    s.point_into(window)
    s.open_menus("alt+v")
    s.key(*(["Down"] * downs))
    if submenu:
        # The submenu opens in the menu's own loop: a Return typed before it
        # shows picks the submenu's title, which does nothing.
        s.key("Right")
        time.sleep(1.0)
    s.key("Return")


def save_view(s, window, name):
    known = s.windows()
    pick_in_view_menu(s, window, 4)

    def dialog_shown():
        # The menu's own window closes as the dialog opens: the dialog is the
        # new window still there a moment later.
        new = [w for w in s.windows() if w not in known]
        time.sleep(0.2)
        still = [w for w in new if w in s.windows()]
        return still[-1] if still and (not s.has_manager or s.managed(still[-1])) else None
    dialog = wait_for(dialog_shown, "the name dialog")

    def answer():
        s.point_into(dialog)
        if s.paste(name):
            s.key("Return")
    s.until(answer, lambda: dialog not in s.windows(), "the name dialog to close")
    views = s.path("config/terrain/views")
    wait_for(lambda: os.path.exists(views) and ("\t%s\t" % name) in open(views).read(), "the view in " + views)


def quit_viewer(s):
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")


def case_saved_view_comes_back(s):
    height, texture = generate(s, "200x150", seed=6)
    window, start_picture = start_with_views(s, height, texture)
    # Level of detail off, the texture on, a faster step, then a flight.
    s.key("ctrl+l", "ctrl+x", "plus", "Up", "Up", "Left", "Page_Up", "alt+Up")
    s.wait_view_change(window, start_picture, "the flight")
    s.wait_view_rest(window, "the view to save", quiet=1.0)
    saved = save_png_snapshot(s, window, s.path("saved.png"))
    save_view(s, window, "ridge")
    quit_viewer(s)

    window, _ = start_with_views(s, "--view", "ridge", height, texture)
    check(save_png_snapshot(s, window, s.path("by-option.png")) == saved, "--view ridge drew another picture")
    restored = s.grab_view(window)
    s.key("Home", "ctrl+x")
    s.wait_view_change(window, restored, "the start camera")
    # View > Views is the fifth item; its one view the first of its submenu.
    # On a loaded machine the submenu can open after the Return that was to
    # pick from it; the menus are then closed and the pick made again.
    # Escape is typed only while a menu is open: in the window it closes it.
    shown = len(s.windows())
    for attempt in range(3):
        pick_in_view_menu(s, window, 5, submenu=True)
        try:
            wait_for(lambda: s.grab_view(window, restored[:2]) == restored, "the view picked", timeout=10)
            break
        except Failure:
            if attempt == 2:
                raise
            for _ in range(3):
                if len(s.windows()) <= shown:
                    break
                s.key("Escape")
                time.sleep(0.5)
    check(save_png_snapshot(s, window, s.path("by-menu.png")) == saved, "View > Views > ridge drew another picture")
    quit_viewer(s)
    check("no view named" not in s.stderr(), "standard error was %r" % s.stderr())


def case_unknown_view_starts_at_the_start(s):
    height, texture = generate(s, "200x150", seed=6)
    _, plain = start_with_views(s, height, texture)
    quit_viewer(s)
    _, picture = start_with_views(s, "--view", "nowhere", height, texture)
    check(picture == plain, "an unknown view did not start at the start camera")
    quit_viewer(s)
    expected = 'terrain: no view named "nowhere" is saved for %s; starting at the start camera' % os.path.realpath(height)
    check(expected in s.stderr().splitlines(), "standard error was %r" % s.stderr())


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


if __name__ == "__main__":
    main(CASES, arguments)
