"""Drives the real programs in end-to-end tests.

Every case gets an X server of its own: Xvfb started with -displayfd, so it
picks a free display number itself, and -noreset, so it never restarts
between the clients of one case. Cases therefore run in parallel without
seeing one another's windows or keys, and need no display around them.
A case may ask for a window manager (openbox with the rc file beside this
module) on that server, for behaviour that depends on one.

A test file defines its cases as functions taking a Session and hands them
to main(), which parses the command line, runs one case and exits with 0
(passed), 1 (failed) or 77 (skipped).
"""

import argparse
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

SKIP = 77
WAIT = 60.0  # seconds; the sanitizer build draws slowly
SCREEN = "1600x1200x24"
OPENBOX_RC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "openbox-rc.xml")

# The main window's layout around a view of W x H: the window is
# (W + 10) x (H + 70), the view stands at (5, 35).
VIEW_OFFSET = (5, 35)
WINDOW_EXTRA = (10, 70)
VIEW_SIZE = (640, 480)
CLEAR_GREY = bytes([166, 166, 166])


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


_PR_SET_PDEATHSIG = 1


def _end_with_parent():
    """Run in a child before exec: it gets SIGTERM when the case ends,
    however the case ends."""
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


# Images.

def parse_ppm(data):
    """Width, height and RGB bytes of a binary PPM (P6, maxval 255)."""
    fields = []
    pos = 0
    while len(fields) < 4:
        check(pos < len(data), "not a PPM")
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    check(fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    check(len(pixels) == width * height * 3, "short PPM")
    return width, height, pixels


def crop(image, x, y, w, h):
    width, height, pixels = image
    check(0 <= x and 0 <= y and x + w <= width and y + h <= height,
          "%dx%d at (%d, %d) is not inside the %dx%d screen" % (w, h, x, y, width, height))
    rows = [pixels[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3] for r in range(h)]
    return (w, h, b"".join(rows))


def pixel(image, x, y):
    width, _, pixels = image
    k = (y * width + x) * 3
    return pixels[k:k + 3]


# The X server and the window manager.

class PrivateDisplay:
    """An Xvfb of its own, with openbox on it when asked for."""

    def __init__(self, folder, window_manager=False):
        self.folder = folder
        self.xvfb = None
        self.manager = None
        self.has_manager = window_manager
        self.env = dict(os.environ)
        self._start_xvfb()
        if window_manager:
            self._start_openbox()

    def _start_xvfb(self):
        if not shutil.which("Xvfb"):
            raise Skip("Xvfb is not installed")
        read_end, write_end = os.pipe()
        with open(os.path.join(self.folder, "xvfb.log"), "wb") as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                preexec_fn=_end_with_parent)
        os.close(write_end)
        # Xvfb writes its display number and a newline once it takes clients.
        number = b""
        deadline = time.monotonic() + WAIT
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise Failure("Xvfb gave no display number")
                chunk = os.read(read_end, 32)
                if not chunk:
                    raise Failure("Xvfb ended at start: " + self._log("xvfb.log"))
                number += chunk
        finally:
            os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.name
        # Nothing from the session around the case: no other display, no
        # other window manager's settings.
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("XAUTHORITY", None)

    def _start_openbox(self):
        if not shutil.which("openbox"):
            raise Skip("openbox is not installed")
        env = dict(self.env)
        env["XDG_CONFIG_HOME"] = env["XDG_CACHE_HOME"] = env["XDG_DATA_HOME"] = self.folder
        with open(os.path.join(self.folder, "openbox.log"), "wb") as log:
            self.manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", OPENBOX_RC],
                                            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                            preexec_fn=_end_with_parent)

        def managing():
            check(self.manager.poll() is None, "openbox ended: " + self._log("openbox.log"))
            result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                    capture_output=True, check=False)
            return b"window id" in result.stdout
        wait_for(managing, "openbox to manage the screen")

    def _log(self, name):
        with open(os.path.join(self.folder, name), "r", encoding="utf-8", errors="replace") as f:
            return f.read().strip()

    def close(self):
        for process in (self.manager, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


# The program under test.

class Session:
    """A scratch folder, a private display and at most one program at a
    time on it. Windows are looked for only among the program's own."""

    def __init__(self, options):
        self.options = options
        self.dir = tempfile.mkdtemp(prefix="e2e-")
        self.display = None
        self.proc = None
        self.stderr_path = os.path.join(self.dir, "stderr.txt")
        try:
            self.display = PrivateDisplay(self.dir, window_manager=options.window_manager)
        except BaseException:
            shutil.rmtree(self.dir, ignore_errors=True)
            raise
        self.env = self.display.env

    @property
    def has_manager(self):
        return self.display.has_manager

    def close(self):
        self.stop()
        if self.display:
            self.display.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def path(self, name):
        return os.path.join(self.dir, name)

    def run(self, args, **kw):
        return subprocess.run(args, env=self.env, check=False, capture_output=True, **kw)

    def start(self, program, *args, runner=(), env=None, preexec_fn=None):
        """Starts the program with its standard error in stderr_path; a
        runner (valgrind, say) goes in front of it."""
        self.stop()
        environment = dict(self.env)
        environment.update(env or {})

        def prepare():
            _end_with_parent()
            if preexec_fn:
                preexec_fn()
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([*runner, program, *args], env=environment, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=err, preexec_fn=prepare)

    def stderr(self):
        if not os.path.exists(self.stderr_path):
            return ""
        with open(self.stderr_path, "r", encoding="utf-8", errors="replace") as f:
            return f.read()

    def exit_status(self, timeout=WAIT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    # Windows.

    def find_window(self, title):
        if not self.proc:
            return None
        result = self.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                           "--name", "^%s$" % re.escape(title)])
        ids = result.stdout.split()
        return int(ids[0]) if ids else None

    def wait_window(self, title, timeout=WAIT):
        """The window's id once it is shown (and, with a manager, managed)."""
        def shown():
            if self.proc.poll() is not None:
                raise Failure("the program ended with status %d before showing %s"
                              % (self.proc.returncode, title))
            window = self.find_window(title)
            return window if window and (not self.has_manager or self.managed(window)) else None
        return wait_for(shown, "window " + title, timeout)

    def managed(self, window):
        """True once the manager has framed the window."""
        result = self.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"])
        return b" = " in result.stdout

    def visible_windows(self):
        """How many windows of the program are shown: the main window and
        its dialogs, and each open menu."""
        if not self.proc:
            return 0
        result = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), "--name", ""])
        return len(result.stdout.split())

    def open_menus(self, *keys, patience=WAIT / 4):
        """Types the keys that open a menu and then its submenus, each once
        the menu before it is shown. A key that reaches a menu before its loop
        runs is lost; typing it again is harmless, as an open menu has no
        item for it."""
        for key in keys:
            before = self.visible_windows()
            for attempt in range(4):
                self.key(key)
                try:
                    wait_for(lambda: self.visible_windows() > before, "the menu of " + key, timeout=patience)
                    break
                except Failure:
                    if attempt == 3:
                        raise

    def geometry(self, window):
        """The window's inside on the screen: x, y, width, height."""
        info = self.run(["xwininfo", "-id", str(window)]).stdout.decode()
        found = [re.search(key + r":\s+(-?\d+)", info) for key in
                 ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        check(all(found), "no geometry for window %d" % window)
        return tuple(int(m.group(1)) for m in found)

    def size(self, window):
        return self.geometry(window)[2:]

    def wait_size(self, window, size, what):
        """Waits for the window to take the size, then checks that it keeps it."""
        try:
            wait_for(lambda: self.size(window) == size, what)
        except Failure:
            raise Failure("%s: the window is %dx%d, not %dx%d" % ((what,) + self.size(window) + size))
        time.sleep(0.5)
        check(self.size(window) == size, "%s: the window went back to %dx%d" % ((what,) + self.size(window)))

    def focused_window(self):
        result = self.run(["xdotool", "getwindowfocus", "-f"])
        return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None

    def point_into(self, window):
        """Moves the pointer into the window and gives it the keyboard focus:
        through the manager when there is one, directly when there is none."""
        x, y, w, h = self.geometry(window)
        self.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)])
        if self.has_manager:
            self.run(["xdotool", "windowactivate", "--sync", str(window)])
        else:
            self.run(["xdotool", "windowfocus", "--sync", str(window)])
        time.sleep(0.2)

    def click(self, x, y, button=1):
        """A click at a point of the screen."""
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)])

    def key(self, *keys):
        self.run(["xdotool", "key", *keys])

    def paste(self, text):
        """Puts text on the clipboard and pastes it over the focused field."""
        subprocess.run(["xclip", "-loops", "1", "-selection", "clipboard"], input=text.encode(), env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        self.key("ctrl+a", "ctrl+v")

    def answer_chooser(self, title, path):
        chooser = self.wait_window(title)

        def answer():
            self.point_into(chooser)
            self.paste(path)
            time.sleep(0.3)  # lets the chooser take the paste before Return
            self.key("Return")
        self.until(answer, lambda: self.find_window(title) != chooser or not self.running(), title + " to close")

    def cancel_chooser(self, title):
        chooser = self.wait_window(title)

        def cancel():
            self.point_into(chooser)
            self.key("Escape")
        self.until(cancel, lambda: self.find_window(title) != chooser or not self.running(), title + " to close")

    def until(self, act, done, what, attempts=3):
        """Acts until done. Under load a dialog that has only just been mapped
        can miss its first keys; answering a dialog again is harmless."""
        for attempt in range(attempts):
            act()
            try:
                wait_for(done, what, timeout=WAIT / attempts)
                return
            except Failure:
                if attempt == attempts - 1:
                    raise

    # The screen.

    def grab(self):
        data = self.run(["import", "-window", "root", "-depth", "8", "ppm:-"]).stdout
        return parse_ppm(data)

    def grab_view(self, window, size=VIEW_SIZE):
        x, y, _, _ = self.geometry(window)
        return crop(self.grab(), x + VIEW_OFFSET[0], y + VIEW_OFFSET[1], *size)

    def wait_view_change(self, window, before, what, timeout=WAIT):
        def changed():
            now = self.grab_view(window, before[:2])
            return now if now != before else None
        return wait_for(changed, what, timeout)

    def wait_view_equal(self, window, expected, what):
        wait_for(lambda: self.grab_view(window, expected[:2]) == expected, what)

    def wait_drawn(self, window, size=VIEW_SIZE, colours=4):
        """The frame is up once two grabs a moment apart agree and show at
        least that many colours."""
        def settled():
            a = self.grab_view(window, size)
            time.sleep(0.3)
            b = self.grab_view(window, size)
            shown = set(a[2][i:i + 3] for i in range(0, len(a[2]), 3 * 997))
            return a if a == b and len(shown) >= colours else None
        return wait_for(settled, "a whole frame")

    def press_until_screen_changes(self, key, what):
        """Types a key that opens something (a menu) and waits for the
        screen to show it. A key that reaches a menu before its loop runs is
        lost; typing it again is harmless, as the open menu takes no key of
        the ones used here twice."""
        before = self.grab()
        for attempt in range(3):
            self.key(key)
            try:
                return wait_for(lambda: self._screen_differs(before), what, timeout=WAIT / 3)
            except Failure:
                if attempt == 2:
                    raise

    def _screen_differs(self, before):
        now = self.grab()
        return now if now != before else None


def progress_lines(text):
    return [line for line in text.splitlines() if line.startswith(("Reading ", "Could not read "))]


def sanitizer_faults(text):
    return re.search(r"ERROR: (Address|Leak)Sanitizer|runtime error:", text) is not None


# Running one case.

def main(cases, add_arguments=None):
    """Parses the command line (the test file's own options, then
    --window-manager and the case's name), runs the case and exits."""
    parser = argparse.ArgumentParser()
    if add_arguments:
        add_arguments(parser)
    parser.add_argument("--window-manager", action="store_true", help="run openbox on the private display")
    parser.add_argument("case", choices=sorted(cases))
    options = parser.parse_args()
    session = None
    status = 0
    try:
        session = Session(options)
        cases[options.case](session)
        print("passed")
    except Skip as skip:
        print("SKIPPED:", skip)
        status = SKIP
    except Failure as failure:
        print("FAILED:", failure)
        status = 1
    except Exception:
        traceback.print_exc()
        status = 1
    if status == 1 and session:
        print("standard error of the program:\n" + session.stderr())
    if session:
        session.close()
    sys.exit(status)
