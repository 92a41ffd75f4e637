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
import errno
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
SCREEN_SIZE = (1600, 1200)
SCREEN = "%dx%dx24" % SCREEN_SIZE
OPENBOX_RC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "openbox-rc.xml")


def _shell_numbers():
    """The numbers of shell/window_layout.h and shell/clear_colour.h, as the
    program named by E2E_SHELL_NUMBERS (tests/e2e/shell_numbers.cpp, which
    ctest names there) prints them."""
    program = os.environ.get("E2E_SHELL_NUMBERS")
    if not program:
        raise RuntimeError("E2E_SHELL_NUMBERS names no shell-numbers program: run the case through ctest")
    printed = subprocess.run([program], capture_output=True, check=True, text=True).stdout
    return {name: int(value) for name, value in (line.split() for line in printed.splitlines())}


# The main window's layout around a view of W x H: the window is
# (W, H) + WINDOW_EXTRA, the view stands at VIEW_OFFSET in it; the view's
# size at start-up; the clear grey as the screen shows it.
_SHELL = _shell_numbers()
VIEW_OFFSET = (_SHELL["view_offset_x"], _SHELL["view_offset_y"])
WINDOW_EXTRA = (_SHELL["window_extra_width"], _SHELL["window_extra_height"])
VIEW_SIZE = (640, 480)
CLEAR_GREY = bytes([_SHELL["clear_grey_byte"]] * 3)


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


# Reading the screen: straight from the X server through Xlib, a few
# milliseconds a grab.

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_ZPIXMAP = 2
_LSB_FIRST = 0
_ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


_xlib = None


def _load_xlib():
    """libX11 with the prototypes used here, and an error handler that
    counts a failed request instead of ending the case as Xlib's own does."""
    global _xlib
    if _xlib is None:
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XGetImage.restype = ctypes.POINTER(_XImage)
        xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        xlib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XGetSelectionOwner.restype = ctypes.c_ulong
        xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.handler = _X_ERROR_HANDLER(lambda display, event: 0)
        xlib.XSetErrorHandler(xlib.handler)
        _xlib = xlib
    return _xlib


class ScreenReader:
    """One connection to the display for reading its pixels and who owns
    the clipboard."""

    def __init__(self, name):
        self.xlib = _load_xlib()
        self.display = self.xlib.XOpenDisplay(name.encode())
        check(self.display, "cannot open the display " + name)
        self.root = self.xlib.XDefaultRootWindow(self.display)

    def grab(self, x, y, w, h):
        """Width, height and RGB bytes of that part of the screen."""
        image = self.xlib.XGetImage(self.display, self.root, x, y, w, h, _ALL_PLANES, _ZPIXMAP)
        check(image, "the screen could not be read at %dx%d+%d+%d" % (w, h, x, y))
        try:
            i = image.contents
            check(i.bits_per_pixel == 32 and i.byte_order == _LSB_FIRST and i.red_mask == 0xFF0000
                  and i.green_mask == 0xFF00 and i.blue_mask == 0xFF, "the screen is not 24-bit RGB")
            line = i.bytes_per_line
            raw = ctypes.string_at(i.data, line * h)
        finally:
            self.xlib.XDestroyImage(image)
        if line != 4 * w:
            raw = b"".join(raw[r * line:r * line + 4 * w] for r in range(h))
        rgb = bytearray(3 * w * h)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
        return (w, h, bytes(rgb))

    def clipboard_owner(self):
        clipboard = self.xlib.XInternAtom(self.display, b"CLIPBOARD", 0)
        return self.xlib.XGetSelectionOwner(self.display, clipboard)

    def close(self):
        if self.display:
            self.xlib.XCloseDisplay(self.display)
            self.display = None


# The X server and the window manager.

class PrivateDisplay:
    """An Xvfb of its own, with openbox on it when asked for."""

    def __init__(self, folder, window_manager=False):
        self.folder = folder
        self.xvfb = None
        self.manager = None
        self.has_manager = window_manager
        self.env = dict(os.environ)
        self.screen = None
        for attempt in range(3):
            self._start_xvfb()
            try:
                self.screen = ScreenReader(self.name)
                break
            except Failure:
                # With -displayfd Xvfb takes no lock file, so an Xvfb started
                # on a fixed number at that moment (xvfb-run -a elsewhere)
                # can take the number from under it.
                _stop(self.xvfb)
                if attempt == 2:
                    raise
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
        if self.screen:
            self.screen.close()
        for process in (self.manager, self.xvfb):
            _stop(process)


def _stop(process):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# Mounts of the case's own: a full or read-only file system where the case
# may mount one (as root, in a mount namespace of its own that goes when the
# case ends, so nothing is left mounted whatever happens).

_CLONE_NEWNS = 0x00020000
_own_mounts = None


def own_mounts():
    """True once this process, and every program it starts from now on,
    has mounts of its own; False where that is not allowed."""
    global _own_mounts
    if _own_mounts is None:
        _own_mounts = False
        if os.geteuid() == 0 and shutil.which("mount"):
            libc = ctypes.CDLL(None, use_errno=True)
            if libc.unshare(_CLONE_NEWNS) == 0:
                done = subprocess.run(["mount", "--make-rprivate", "/"], capture_output=True, check=False)
                _own_mounts = done.returncode == 0
    return _own_mounts


_mounted = []


def mount(*args):
    result = subprocess.run(["mount", *args], capture_output=True, check=False)
    check(result.returncode == 0, "mount %s failed: %s" % (" ".join(args), result.stderr.decode()))
    if "remount" not in " ".join(args):
        _mounted.append(args[-1])


def unmount_all():
    """Takes the case's mounts away again, so that its folder can go."""
    while _mounted:
        subprocess.run(["umount", _mounted.pop()], capture_output=True, check=False)


def mount_tmpfs(folder, size, read_only=False):
    """A fresh tmpfs of that many bytes on the folder (in own_mounts())."""
    options = "size=%d,mode=0755" % size + (",ro" if read_only else "")
    mount("-t", "tmpfs", "-o", options, "tmpfs", folder)


def make_read_only(path):
    """The file or folder may no longer be written: for root, whom modes do
    not stop, through a read-only mount of it; else through its mode.
    Returns the errno a write there then fails with."""
    if own_mounts():
        if os.path.isdir(path):
            mount_tmpfs(path, 64 * 1024, read_only=True)
        else:
            mount("--bind", path, path)
            mount("-o", "remount,ro,bind", path)
        return errno.EROFS
    os.chmod(path, 0o555 if os.path.isdir(path) else 0o444)
    return errno.EACCES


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
        unmount_all()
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
        """Starts the program in the case's folder, with its standard error
        in stderr_path; a runner (valgrind, say) goes in front of it."""
        self.stop()
        if os.sep in program:
            program = os.path.abspath(program)
        environment = dict(self.env)
        environment.update(env or {})

        def prepare():
            _end_with_parent()
            if preexec_fn:
                preexec_fn()
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([*runner, program, *args], env=environment, cwd=self.dir,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                         preexec_fn=prepare)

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

    def check_exit_zero(self, what, timeout=WAIT):
        """The program ends with status 0; else the failure says how it
        ended."""
        status = self.exit_status(timeout)
        if status < 0:
            raise Failure("%s: the program was killed by signal %d" % (what, -status))
        check(status == 0, "%s: the program ended with status %d" % (what, status))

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

    def windows(self):
        """The ids of the program's shown windows: the main window, its view,
        its dialogs and each open menu."""
        if not self.proc:
            return []
        result = self.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                           "--name", ""])
        return [int(w) for w in result.stdout.split()]

    def wait_new_window(self, known, what, timeout=WAIT):
        """A window of the program's that is not among the known ones (a
        message box, say), once it is shown and, with a manager, managed."""
        def shown():
            check(self.running(), "the program ended before showing " + what)
            new = [w for w in self.windows() if w not in known]
            return new[0] if new and (not self.has_manager or self.managed(new[0])) else None
        return wait_for(shown, what, timeout)

    def read_text(self, window):
        """The text a window shows, read from the screen by OCR: the
        window's pixels, enlarged three times, through tesseract."""
        check(shutil.which("tesseract"), "tesseract is not installed")
        w, h, pixels = self.grab_window(window)
        picture = self.path("window-%d.png" % window)
        scaled = self.run(["convert", "ppm:-", "-scale", "300%", "-colorspace", "gray", picture],
                          input=b"P6\n%d %d\n255\n" % (w, h) + pixels)
        check(scaled.returncode == 0, "convert failed: " + scaled.stderr.decode())
        # One thread: parallel cases with a thread per core each crawl.
        result = subprocess.run(["tesseract", picture, "-", "--psm", "6"], env=dict(self.env, OMP_THREAD_LIMIT="1"),
                                capture_output=True, check=False)
        check(result.returncode == 0, "tesseract failed: " + result.stderr.decode())
        return " ".join(result.stdout.decode().split())

    def open_menus(self, *keys, patience=WAIT / 4):
        """Types the keys that open a menu and then its submenus, each once
        the menu before it is shown. A key that reaches a menu before its loop
        runs is lost; typing it again is harmless, as an open menu has no
        item for it."""
        for key in keys:
            before = len(self.windows())
            for attempt in range(4):
                self.key(key)
                try:
                    wait_for(lambda: len(self.windows()) > before, "the menu of " + key, timeout=patience)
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

    def paste(self, text, timeout=WAIT / 3):
        """Puts text on the clipboard and pastes it over the focused field.
        True once the program has fetched it (the clipboard's owner, xclip,
        ends after one transfer), so keys typed next come after the text."""
        screen = self.display.screen
        before = screen.clipboard_owner()
        owner = subprocess.Popen(["xclip", "-quiet", "-loops", "1", "-selection", "clipboard"], env=self.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        owner.stdin.write(text.encode())
        owner.stdin.close()
        wait_for(lambda: screen.clipboard_owner() not in (0, before), "xclip to own the clipboard")
        self.key("ctrl+a", "ctrl+v")
        try:
            owner.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            owner.kill()
            owner.wait()
            return False

    def answer_chooser(self, title, path):
        chooser = self.wait_window(title)

        def answer():
            self.point_into(chooser)
            if self.paste(path):
                self.key("Return")
        self.until(answer, lambda: self.find_window(title) != chooser or not self.running(), title + " to close")

    def cancel_chooser(self, title):
        chooser = self.wait_window(title)

        def cancel():
            self.point_into(chooser)
            self.key("Escape")
        self.until(cancel, lambda: self.find_window(title) != chooser or not self.running(), title + " to close")

    def until(self, act, done, what, attempts=3, timeout=WAIT):
        """Acts until done, within the timeout in all. Under load a dialog
        that has only just been mapped can miss its first keys; answering a
        dialog again is harmless."""
        for attempt in range(attempts):
            act()
            try:
                wait_for(done, what, timeout=timeout / attempts)
                return
            except Failure:
                if attempt == attempts - 1:
                    raise

    # The screen.

    def grab(self, x=0, y=0, w=None, h=None):
        """The screen, or the part of it given: width, height, RGB bytes."""
        width, height = SCREEN_SIZE
        w = width - x if w is None else w
        h = height - y if h is None else h
        check(0 <= x and 0 <= y and x + w <= width and y + h <= height,
              "%dx%d at (%d, %d) is not on the %dx%d screen" % (w, h, x, y, width, height))
        return self.display.screen.grab(x, y, w, h)

    def grab_window(self, window):
        """The part of the window on the screen."""
        x, y, w, h = self.geometry(window)
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + w, SCREEN_SIZE[0]), min(y + h, SCREEN_SIZE[1])
        check(left < right and top < bottom, "window %d is off the screen" % window)
        return self.grab(left, top, right - left, bottom - top)

    def grab_view(self, window, size=VIEW_SIZE):
        x, y, _, _ = self.geometry(window)
        return self.grab(x + VIEW_OFFSET[0], y + VIEW_OFFSET[1], *size)

    def wait_view_change(self, window, before, what, timeout=WAIT):
        def changed():
            now = self.grab_view(window, before[:2])
            return now if now != before else None
        return wait_for(changed, what, timeout)

    def wait_view_rest(self, window, what, quiet=2.0, size=VIEW_SIZE):
        """The picture once it has stayed the same for quiet seconds."""
        def resting():
            a = self.grab_view(window, size)
            end = time.time() + quiet
            while time.time() < end:
                time.sleep(0.25)
                if self.grab_view(window, size) != a:
                    return None
            return a
        return wait_for(resting, what)

    def wait_view_equal(self, window, expected, what):
        wait_for(lambda: self.grab_view(window, expected[:2]) == expected, what)

    def wait_drawn(self, window, size=VIEW_SIZE):
        """The frame is up once two grabs a moment apart agree and show
        more than a few colours."""
        def settled():
            a = self.grab_view(window, size)
            time.sleep(0.3)
            b = self.grab_view(window, size)
            colours = set(a[2][i:i + 3] for i in range(0, len(a[2]), 3 * 997))
            return a if a == b and len(colours) > 3 else None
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


def shows(text, wanted):
    """True when text read by OCR holds wanted, ignoring case and allowing
    one misread character in every eight (tesseract takes a g for a q now
    and then)."""
    text, wanted = text.lower(), wanted.lower()
    allowed = len(wanted) // 8
    for start in range(len(text) - len(wanted) + 1):
        misread = 0
        for a, b in zip(text[start:start + len(wanted)], wanted):
            misread += a != b
            if misread > allowed:
                break
        else:
            return True
    return False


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

    def terminated(signum, frame):
        raise Failure("the case was ended by signal %d" % signum)
    # Ended from outside (a time limit), the case still cleans up after itself.
    signal.signal(signal.SIGTERM, terminated)
    signal.signal(signal.SIGINT, terminated)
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
