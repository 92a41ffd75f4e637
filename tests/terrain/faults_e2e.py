#!/usr/bin/env python3
"""The viewer against faults a user runs into: snapshots that cannot be
saved (a missing or read-only folder, a read-only file, a name too long,
/dev/full, a full disk), very long pasted paths, and command-line files that
cannot be read (missing, damaged, a FIFO, a folder). Each case runs on a
private X server (see tests/e2e/driver.py).

usage: faults_e2e.py --terrain BIN --terrain-gen BIN --close-window BIN
                     --graphics-program BIN --testdata DIR [--window-manager] CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import errno
import os
import resource
import shutil
import signal
import subprocess
import time

from e2e.driver import (Failure, check, main, make_read_only, mount_tmpfs, own_mounts,
                        progress_lines, shows, wait_for)
from e2e.terrain_session import arguments, generate, start, start_viewer

SNAPSHOT_TITLES = {"png": "Save PNG Snapshot", "tif": "Save TIFF Snapshot",
                   "ppm": "Save PPM Snapshot", "jpg": "Save JPEG Snapshot"}
# File > Snapshot to > the format, by the menus' underlined letters; PNG,
# whose letter is the submenu's own, by its shortcut.
SNAPSHOT_MENU_KEYS = {"tif": "t", "ppm": "m", "jpg": "j"}


def files_in(folder):
    return sorted(os.listdir(folder))


def save_refused(s, window, ext, target, reason, names_file=True):
    """Saves a snapshot onto the target through the format's menu item and
    dialog, which must fail: a message tells the user, with the reason and
    (where it is short enough to show) the file's name, and the user
    acknowledges it."""
    s.point_into(window)
    known = s.windows()
    if ext == "png":
        s.key("ctrl+p")
    else:
        s.open_menus("alt+f", "p")
        s.key(SNAPSHOT_MENU_KEYS[ext])
    s.answer_chooser(SNAPSHOT_TITLES[ext], target)
    try:
        alert = s.wait_new_window(known, "a message that the snapshot was not saved", timeout=20)
    except Failure:
        raise Failure("saving onto %s failed (%s) without a word to the user" % (target, reason))
    text = s.read_text(alert)
    print("the message reads: " + text)
    check(shows(text, "could not save"), "the message does not say the snapshot was not saved: " + text)
    check(shows(text, reason), "the message does not give the reason \"%s\": %s" % (reason, text))
    if names_file:
        check(shows(text, os.path.basename(target)), "the message does not name the file: " + text)

    def acknowledge():
        s.point_into(alert)
        s.key("Return")
    s.until(acknowledge, lambda: alert not in s.windows(), "the message to close")
    check(s.running(), "the viewer ended after the failed save")


def finish(s, window):
    s.point_into(window)
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q did not exit with 0")


# A failed save writes nothing, and says so. Each kind gives the target in
# a folder of its own, and the error the save meets.

def missing_folder(folder):
    return os.path.join(folder, "no-such-folder", "view.png"), errno.ENOENT


def read_only_folder(folder):
    return os.path.join(folder, "view.png"), make_read_only(folder)


def read_only_file(folder):
    target = os.path.join(folder, "kept.png")
    make_picture(target)
    return target, make_read_only(target)


def too_long_name(folder):
    return os.path.join(folder, "v" * 300 + ".png"), errno.ENAMETOOLONG


def full_device(folder):
    if not os.path.exists("/dev/full"):
        raise Failure("this system has no /dev/full")
    return "/dev/full", errno.ENOSPC


FAILED_SAVES = {"missing_folder": missing_folder, "read_only_folder": read_only_folder,
                "read_only_file": read_only_file, "too_long_name": too_long_name,
                "dev_full": full_device}


def make_picture(path):
    """A small valid picture in the file's format, made by ImageMagick."""
    result = subprocess.run(["convert", "-size", "64x48", "gradient:navy-orange", path],
                            capture_output=True, check=False)
    check(result.returncode == 0, "convert failed: " + result.stderr.decode())


def failed_save_case(kind):
    def case(s):
        height, texture = generate(s, "128", seed=21)
        folder = s.path("saves")
        os.mkdir(folder)
        target, error = FAILED_SAVES[kind](folder)
        before = files_in(folder)
        existed = os.path.exists(target)
        kept = open(target, "rb").read() if os.path.isfile(target) else None
        window, _ = start_viewer(s, height, texture)
        save_refused(s, window, "png", target, os.strerror(error), names_file=kind != "too_long_name")
        check(files_in(folder) == before, "the folder holds %s after the failed save, not %s"
              % (files_in(folder), before))
        if kept is not None:
            check(open(target, "rb").read() == kept, "the read-only file was changed")
        check(existed or not os.path.exists(target), "%s was written" % target)
        finish(s, window)
    case.__doc__ = "A snapshot onto %s is refused and the user told." % kind.replace("_", " ")
    return case


# A full disk leaves the file a snapshot would replace as it was.

CHECKERS = {"png": ["pngcheck", "-q"], "tif": ["tiffinfo"], "ppm": ["pnmfile"], "jpg": ["djpeg", "-outfile", "/dev/null"]}


def fill(folder):
    """Fills the file system the folder is on to the last byte."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        block = b"\0" * 4096
        try:
            while True:
                f.write(block)
        except OSError as e:
            check(e.errno in (errno.ENOSPC, errno.EFBIG), "filling the disk: " + str(e))
        try:
            while True:
                f.write(b"\0")
        except OSError:
            pass


def full_disk_case(ext):
    def case(s):
        """The disk is full (a small tmpfs of the case's own; where the case
        may not mount one, a file-size limit on the viewer): saving over an
        existing valid file fails, the file is kept byte for byte and still
        valid, nothing is left beside it, and the user is told."""
        height, texture = generate(s, "128", seed=22)
        folder = s.path("disk")
        os.mkdir(folder)
        limit = None
        if own_mounts():
            mount_tmpfs(folder, 256 * 1024)
            reason = errno.ENOSPC
        else:
            limit = 4096
            reason = errno.EFBIG
        target = os.path.join(folder, "snap." + ext)
        make_picture(target)
        kept = open(target, "rb").read()
        if limit is None:
            fill(folder)
        before = files_in(folder)

        def file_size_limit():
            # Past the limit a write fails (EFBIG) instead of ending the viewer.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        start(s, height, texture, preexec_fn=file_size_limit if limit else None)
        window = s.wait_window("Graphics Program")
        s.point_into(window)
        s.wait_drawn(window)
        save_refused(s, window, ext, target, os.strerror(reason))
        check(files_in(folder) == before, "the folder holds %s after the failed save, not %s"
              % (files_in(folder), before))
        check(open(target, "rb").read() == kept, "the existing file was changed")
        checked = s.run(CHECKERS[ext] + [target])
        check(checked.returncode == 0, "%s refuses the kept file: %s" % (CHECKERS[ext][0], checked.stderr.decode()))
        finish(s, window)
    return case


# Very long pasted paths.

def long_path(s, name):
    """A path of more than 2,048 characters through folders that exist."""
    path = s.path("")
    while len(path) < 2300:
        path = os.path.join(path, "f" * 200)
        os.mkdir(path)
    return os.path.join(path, name)


def paste_long_path(s, title, path):
    """Pastes the path into the dialog and gives the program a moment with
    it: it must still run, with the dialog open."""
    dialog = s.wait_window(title)
    s.point_into(dialog)
    s.paste(path)
    time.sleep(1.0)
    check(s.running(), "the viewer ended (status %s) on the long path" % s.proc.returncode)
    check(s.find_window(title) == dialog, "the dialog closed on the long path")


def case_long_paste_at_start(s):
    """A path more than 2,048 characters long through folders that exist,
    pasted into the start-up chooser: no crash, and the chooser still takes
    the height file pasted next."""
    height, texture = generate(s, "128", seed=23)
    deep = long_path(s, "z.tif")
    shutil.copy(height, deep)
    start(s)
    paste_long_path(s, "Select height data:", deep)
    s.answer_chooser("Select height data:", height)
    s.answer_chooser("Select texture data:", texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    s.wait_drawn(window)
    finish(s, window)
    check(progress_lines(s.stderr()) == [], "the lines were %r" % progress_lines(s.stderr()))


def case_long_paste_in_snapshot(s):
    """A snapshot path more than 2,048 characters long, through folders
    that exist, pasted into the snapshot dialog: no crash, nothing written
    there, and the dialog still saves to the path pasted next."""
    height, texture = generate(s, "128", seed=24)
    deep = long_path(s, "view.png")
    window, _ = start_viewer(s, height, texture)
    s.key("ctrl+p")
    paste_long_path(s, "Save PNG Snapshot", deep)
    target = s.path("view.png")
    s.answer_chooser("Save PNG Snapshot", target)
    wait_for(lambda: os.path.exists(target) and s.run(["pngcheck", "-q", target]).returncode == 0,
             "the snapshot")
    check(not os.path.exists(deep), "the snapshot was written at the long path")
    finish(s, window)


# Command-line files that cannot be read are named, and the next file
# takes their role.

def unreadable_files(s):
    """A height and a texture, and one file of each kind that cannot be
    read: a FIFO, a folder, a damaged file and a missing one."""
    height, texture = generate(s, "128", seed=25)
    fifo = s.path("pipe.tif")
    os.mkfifo(fifo)
    folder = s.path("folder.tif")
    os.mkdir(folder)
    damaged = s.path("damaged.tif")
    with open(damaged, "wb") as f:
        f.write(b"II*\0not a tiff at all")
    missing = s.path("typo.tif")
    return height, texture, {"fifo": fifo, "folder": folder, "damaged": damaged, "missing": missing}


UNREADABLE_KINDS = ("fifo", "folder", "damaged", "missing")


def check_opens_on(s, files, roles, refused):
    """Starts the viewer on the files: it must open at once (a FIFO must not
    block it), with a progress line for each file and a "Could not read"
    line after the refused one."""
    start(s, *files)
    window = s.wait_window("Graphics Program", timeout=20)
    expected = []
    for name, role in zip(files, roles):
        expected.append("Reading %s data from file: %s" % (role, name))
        if name == refused:
            expected.append("Could not read %s data from file: %s" % (role, name))
    finish(s, window)
    check(progress_lines(s.stderr()) == expected, "the lines were %r, not %r" % (progress_lines(s.stderr()), expected))


def unreadable_argument_case(kind):
    def case(s):
        height, texture, bad = unreadable_files(s)
        name = bad[kind]
        check_opens_on(s, [name, height, texture], ["terrain", "terrain", "texture"], name)
        check_opens_on(s, [height, name, texture], ["terrain", "texture", "texture"], name)
    case.__doc__ = ("A %s named on the command line, as the height and as the texture, is named as "
                    "unreadable, and the next file takes its role." % kind)
    return case


def case_fifo_in_chooser(s):
    """A FIFO picked in the start-up chooser is refused at once, and the
    chooser asks again."""
    height, texture, bad = unreadable_files(s)
    start(s)
    s.answer_chooser("Select height data:", bad["fifo"])
    s.answer_chooser("Select height data:", height)
    s.answer_chooser("Select texture data:", texture)
    window = s.wait_window("Graphics Program", timeout=20)
    finish(s, window)
    check(progress_lines(s.stderr()) == ["Could not read terrain data from file: " + bad["fifo"]],
          "the lines were %r" % progress_lines(s.stderr()))


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}
CASES.update({"failed_save_" + kind: failed_save_case(kind) for kind in FAILED_SAVES})
CASES.update({"full_disk_" + ext: full_disk_case(ext) for ext in SNAPSHOT_TITLES})
CASES.update({"unreadable_argument_" + kind: unreadable_argument_case(kind) for kind in UNREADABLE_KINDS})


if __name__ == "__main__":
    main(CASES, arguments)
