#!/usr/bin/env python3
"""The viewer on height files large enough to be read behind its window:
the window and its menus answer while the file is read, Ctrl+Q stops the
read, and a file that turns out unreadable is named as before, the next
file or the chooser taking its role. Each case runs on a private X server
(see tests/e2e/driver.py).

usage: large_files_e2e.py --terrain BIN --terrain-gen BIN --close-window BIN
                          --graphics-program BIN --testdata DIR [--window-manager] CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""


from e2e.driver import check, main, progress_lines, shows, wait_for
from e2e.terrain_session import arguments, generate, start

# 8192 x 8192 samples as text: 128 MiB, written in a fraction of a second
# and read in seconds (about 10 with a maximum of 65535, whose samples are
# scaled), so the read is still going while a case looks at the window.
SIDE = 8192


def write_text_pgm(path, maxval=65535, bad_row=None):
    """A plain (text) grey picture of SIDE x SIDE; with bad_row, that row
    starts with a word that is no number, which makes the file unreadable
    there."""
    row = b"7 " * SIDE + b"\n"
    with open(path, "wb") as f:
        f.write(b"P2\n%d %d\n%d\n" % (SIDE, SIDE, maxval))
        if bad_row is None:
            f.write(row * SIDE)
        else:
            f.write(row * bad_row + b"x" + row[1:] + row * (SIDE - bad_row - 1))
    return path


def lines(s):
    return progress_lines(s.stderr())


def case_window_answers_while_reading(s):
    """The window, its menus and the progress bar naming the step are there
    while the heights are read; Ctrl+Q then ends the program with 0 before
    the texture is begun, and the stopped read is not called unreadable."""
    height = write_text_pgm(s.path("z_large.ppm"))
    _, texture = generate(s, "64")
    start(s, height, texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    text = wait_for(lambda: (lambda t: t if shows(t, "Reading heights") else None)(s.read_text(window)),
                    "the progress bar naming the read")
    check(shows(text, "File") and shows(text, "Terrain"), "no menu bar while reading: %r" % text)
    s.open_menus("alt+f")
    s.key("Escape")
    # The texture's line would come once the heights were read.
    check(lines(s) == ["Reading terrain data from file: " + height],
          "the heights were no longer being read when the menu had closed: %r" % lines(s))
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q during the read")
    check(lines(s) == ["Reading terrain data from file: " + height], "the lines were %r" % lines(s))


def case_unreadable_large_file_then_a_good_one(s):
    """A large height file that fails part way is named as unreadable after
    its line, and the next files take the height and texture roles."""
    bad = write_text_pgm(s.path("z_damaged.ppm"), maxval=255, bad_row=SIDE // 8)
    height, texture = generate(s, "128", seed=5)
    start(s, bad, height, texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    s.wait_drawn(window)
    expected = ["Reading terrain data from file: " + bad, "Could not read terrain data from file: " + bad,
                "Reading terrain data from file: " + height, "Reading texture data from file: " + texture]
    check(lines(s) == expected, "the lines were %r, not %r" % (lines(s), expected))
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q after the read")


def case_unreadable_large_file_alone(s):
    """A large height file alone that fails is named as unreadable, and the
    choosers then ask, over the window, for the heights and the texture."""
    bad = write_text_pgm(s.path("z_damaged.ppm"), maxval=255, bad_row=SIDE // 8)
    height, _ = generate(s, "128", seed=5)
    start(s, bad)
    window = s.wait_window("Graphics Program")
    s.answer_chooser("Select height data:", height)
    check(s.find_window("Graphics Program") == window, "the main window went away")
    s.cancel_chooser("Select texture data:")
    s.point_into(window)
    s.wait_drawn(window)
    expected = ["Reading terrain data from file: " + bad, "Could not read terrain data from file: " + bad]
    check(lines(s) == expected, "the lines were %r, not %r" % (lines(s), expected))
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q after the choosers")


def case_large_file_picked_in_the_chooser(s):
    """A large height file picked in the chooser is read behind the window
    too, after the texture chooser as before; Ctrl+Q stops the read, with
    nothing said about the file."""
    height = write_text_pgm(s.path("z_large.ppm"))
    _, texture = generate(s, "64")
    start(s)
    s.answer_chooser("Select height data:", height)
    s.answer_chooser("Select texture data:", texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    wait_for(lambda: shows(s.read_text(window), "Reading heights"), "the progress bar naming the read")
    s.key("ctrl+q")
    s.check_exit_zero("Ctrl+Q during the read")
    check(s.stderr() == "", "standard error was %r" % s.stderr())


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


if __name__ == "__main__":
    main(CASES, arguments)
