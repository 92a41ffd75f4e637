#!/usr/bin/env python3
"""The viewer on damaged files and through a whole session, each case on a
private X server (see tests/e2e/driver.py). In the sanitizer build the
viewer runs under AddressSanitizer, UndefinedBehaviorSanitizer and
LeakSanitizer, and a case fails on any report of theirs.

usage: viewer_hardening.py --terrain BIN --testdata DIR --fixtures DIR
                           --suppressions FILE [--memcheck] CASE

With --memcheck the session runs under valgrind's memcheck instead, which
also sees reads of uninitialised memory, and fails on every error or leak
whose innermost frame is in our code. At about 15 s a frame for the
1024 x 1024 grid that takes a few minutes, too long for the test suite.
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import re
import shutil
import subprocess

from e2e.driver import Skip, check, main, progress_lines, sanitizer_faults, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))


def rainier_pair(s):
    folder = os.path.join(s.options.testdata, "terrain", "rainier")
    height = os.path.join(folder, "rainier_1201_height.tif")
    texture = os.path.join(folder, "rainier_1201_texture.tif")
    if not (os.path.isfile(height) and os.path.isfile(texture)):
        raise Skip("test data not found in " + s.options.testdata)
    return height, texture


def case_damaged_arguments(s):
    """A damaged file named on the command line gets its progress line,
    fails to read and is named as unreadable, and the next file takes its
    role: no file dialog is shown, the viewer opens on the good files and
    Exit ends it with 0."""
    height, texture = rainier_pair(s)
    data, fixtures = s.options.testdata, s.options.fixtures
    cases = [
        ("terrain", os.path.join(data, "tiff/generated/damaged_bad_ifd_offset.tif")),
        ("terrain", os.path.join(data, "tiff/generated/damaged_ifdfirst_rgb8_lzw_truncated.tif")),
        ("terrain", os.path.join(data, "pngsuite/generated/basn2c08_trunc_in_IDAT.png")),
        ("terrain", os.path.join(data, "netpbm/generated/p6_huge_dims_short_data.ppm")),
        ("texture", os.path.join(data, "jpeg/generated/soi_only.jpg")),
        ("texture", os.path.join(fixtures, "five_components.jpg")),
    ]
    for role, damaged in cases:
        check(os.path.isfile(damaged), "missing " + damaged)
        print("damaged %s file: %s" % (role, damaged))
        if role == "terrain":
            files = [damaged, height, texture]
            roles = ["terrain", "terrain", "texture"]
        else:
            files = [height, damaged, texture]
            roles = ["terrain", "texture", "texture"]
        expected = ["Reading %s data from file: %s" % pair for pair in zip(roles, files)]
        expected.insert(files.index(damaged) + 1, "Could not read %s data from file: %s" % (role, damaged))
        s.start(s.options.terrain, *files, env=sanitizer_environment(s))
        window = s.wait_window("Graphics Program")
        for title in ("Select height data:", "Select texture data:"):
            check(s.find_window(title) is None, "the file dialog \"%s\" was shown" % title)
        s.point_into(window)
        s.key("ctrl+q")
        status = s.exit_status()
        check(not sanitizer_faults(s.stderr()), "the sanitizers reported faults")
        check(status == 0, "exit status %d after Exit" % status)
        lines = progress_lines(s.stderr())
        check(lines == expected, "progress lines were %r, not %r" % (lines, expected))
    print("all damaged files reported and replaced")


def instrumented(s):
    result = s.run(["ldd", s.options.terrain])
    return b"libasan" in result.stdout


def sanitizer_environment(s):
    """Leak checks on, and the graphics stack's own leaks suppressed, unless
    the caller set the options already."""
    if not instrumented(s):
        return {}
    asan = os.environ.get("ASAN_OPTIONS", "detect_leaks=1:intercept_tls_get_addr=0")
    check("detect_leaks=0" not in asan, "leak detection is off in ASAN_OPTIONS")
    return {
        "ASAN_OPTIONS": asan,
        "LSAN_OPTIONS": os.environ.get("LSAN_OPTIONS",
                                       "suppressions=%s:print_suppressions=0" % s.options.suppressions),
        "UBSAN_OPTIONS": os.environ.get("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1"),
    }


def case_session_leak_check(s):
    """A whole session on real files: flying keys, both Terrain toggles, a
    display-size change, a PNG snapshot through the file dialog, then Exit.
    It must end with status 0 and leave a snapshot of the new view size,
    with no invalid access and no leak from our code."""
    height, texture = rainier_pair(s)
    memcheck = s.options.memcheck
    runner = ()
    log = s.path("memcheck.log")
    if memcheck:
        check(shutil.which("valgrind"), "valgrind is not installed")
        # Mesa's software renderer generates code at run time, hence the
        # self-modifying-code check.
        runner = ("valgrind", "--tool=memcheck", "--leak-check=full",
                  "--show-leak-kinds=definite,indirect,possible", "--smc-check=all-non-file",
                  "--num-callers=40", "--log-file=" + log)
    limit = 1200 if memcheck else 150
    patience = 120 if memcheck else 15
    s.start(s.options.terrain, height, texture, runner=runner, env=sanitizer_environment(s))
    main_window = s.wait_window("Graphics Program", timeout=limit)
    s.point_into(main_window)

    # Fly: forward, turn, climb, roll; then both toggles.
    for key in ("Up", "Up", "Left", "Right", "Page_Up", "Page_Down", "alt+Left", "ctrl+x", "ctrl+w"):
        s.key(key)

    # View > Display size > 800x600, picked by the menus' underlined letters.
    s.open_menus("alt+v", "s", patience=patience)
    s.key("8")
    wait_for(lambda: s.size(main_window) == (810, 670), "the window to become 810x670 after 800x600",
             timeout=limit)

    # File > Snapshot to > PNG (Ctrl+P): the path is pasted into the dialog.
    snapshot = s.path("session-snapshot.png")
    s.key("ctrl+p")
    dialog = s.wait_window("Save PNG Snapshot", timeout=limit)

    def answer():
        s.point_into(dialog)
        if s.paste(snapshot, timeout=patience):
            s.key("Return")
    s.until(answer, lambda: os.path.exists(snapshot) and os.path.getsize(snapshot) > 0, "the snapshot",
            timeout=limit)
    wait_for(lambda: s.find_window("Save PNG Snapshot") is None, "the snapshot dialog to close", timeout=limit)
    dimensions = s.run(["identify", "-format", "%wx%h", snapshot]).stdout.decode()
    check(dimensions == "800x600", "the snapshot is %s, not 800x600" % dimensions)

    s.point_into(main_window)
    s.key("ctrl+q")
    status = s.exit_status(timeout=limit)
    check(not sanitizer_faults(s.stderr()), "the sanitizers reported faults")
    check(status == 0, "exit status %d after Exit" % status)
    if memcheck:
        with open(log, "r", encoding="utf-8", errors="replace") as f:
            report = f.read()
        summary = re.search(r"ERROR SUMMARY: \d+ errors", report)
        check(summary, "valgrind did not finish its report")
        faults = subprocess.run(["awk", "-v", "program=" + os.path.realpath(s.options.terrain),
                                 "-f", os.path.join(HERE, "valgrind_faults.awk"), log],
                                capture_output=True, text=True, check=False)
        check(faults.returncode == 0, "memcheck found faults in our code:\n" + faults.stdout)
        print("session ended cleanly under valgrind memcheck (%s, none in our code)" % summary.group(0))
    elif instrumented(s):
        print("session ended cleanly under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer")
    else:
        print("session ended cleanly (no sanitizers in this build)")


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def arguments(parser):
    parser.add_argument("--terrain", required=True)
    parser.add_argument("--testdata", required=True, type=os.path.abspath)
    parser.add_argument("--fixtures", required=True, type=os.path.abspath)
    parser.add_argument("--suppressions", required=True, type=os.path.abspath)
    parser.add_argument("--memcheck", action="store_true", help="run the session under valgrind's memcheck")


if __name__ == "__main__":
    main(CASES, arguments)
