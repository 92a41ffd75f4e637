#!/usr/bin/env python3
"""End-to-end tests of terrain-render: with no display it writes the very
file the viewer's --snapshot writes (on its private display) for the same
options, and fails with a message and a status of its own.

usage: render_e2e.py --terrain BIN --terrain-render BIN --terrain-gen BIN --close-window BIN
                     --graphics-program BIN --testdata DIR CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import filecmp
import math
import os
import subprocess

from e2e.driver import check, main
from e2e.terrain_session import arguments, start

# Each set of options the two programs are given, beside the files.
OPTION_SETS = [
    ("default", []),
    ("textured", ["--texture", "on"]),
    ("wireframe", ["--wireframe", "on", "--vertical-scale", "2"]),
    ("twice the view", ["--snapshot-size", "2x", "--texture", "on"]),
    ("a fixed size in tiles", ["--snapshot-size", "700x500", "--colours", "height"]),
    ("a camera", ["--camera", "20000,-30000,9000,-0.3,1,-0.3", "--colours", "texture"]),
    ("smooth under the sun", ["--shading", "smooth", "--light", "sun", "--colours", "height"]),
]


def rainier(s):
    folder = os.path.join(s.options.testdata, "terrain", "rainier")
    return [os.path.join(folder, "rainier_1201_height.tif"), os.path.join(folder, "rainier_1201_texture.tif")]


def render(s, *args, env=None):
    """terrain-render with DISPLAY unset: its status, standard error and
    standard output."""
    env = {k: v for k, v in {**s.env, **(env or {})}.items() if k != "DISPLAY"}
    result = subprocess.run([s.options.terrain_render, *args], env=env, cwd=s.dir, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=120, check=False)
    return result.returncode, result.stderr.decode(errors="replace"), result.stdout.decode(errors="replace")


def case_same_bytes_as_the_viewers_snapshot(s):
    files = rainier(s)
    for name, options in OPTION_SETS:
        viewer, rendered = s.path("viewer.png"), s.path("rendered.png")
        for path in (viewer, rendered):
            if os.path.exists(path):
                os.remove(path)
        start(s, "--size", "320x240", *options, "--snapshot", viewer, *files)
        status = s.exit_status()
        check(status == 0, "%s: the viewer's --snapshot ended with %d: %s" % (name, status, s.stderr()))
        status, said, _ = render(s, "--size", "320x240", *options, "--snapshot", rendered, *files)
        check(status == 0, "%s: terrain-render ended with %d: %s" % (name, status, said))
        check(filecmp.cmp(viewer, rendered, shallow=False), "%s: the two files differ" % name)
    # The last picture is no empty sky: the oracle sees more than one colour.
    colours = s.run(["identify", "-format", "%k", rendered]).stdout.decode()
    check(colours.isdigit() and int(colours) > 100, "the picture has %r colours" % colours)


def case_saved_view(s):
    height, texture = rainier(s)
    config = s.path("config")
    os.makedirs(os.path.join(config, "terrain"))
    # Wireframe on, textured, twice the heights, from the north-east; up is
    # the world's up made perpendicular to the direction.
    length = math.sqrt(0.6 ** 2 + 0.7 ** 2 + 0.4 ** 2)
    look = [-0.6 / length, -0.7 / length, -0.4 / length]
    up = [-look[2] * c for c in look]
    up[2] += 1.0
    up_length = math.sqrt(sum(c * c for c in up))
    numbers = " ".join
    fields = ["view", os.path.realpath(height), "ridge", "eye 150000 -20000 30000",
              "dir " + numbers(map(repr, look)), "up " + numbers(repr(c / up_length) for c in up),
              "near 10", "far 500000", "step 1", "scale 2", "true 1", "wireframe 1", "texture 1", "detail 1",
              "above 1"]
    # The same camera, unwired, with the picture's choices of the second
    # version; ridge keeps the first version's form, which leaves them.
    unlit = fields[:2] + ["unlit"] + fields[3:11] + ["wireframe 0", "texture 0"] + fields[13:]
    lit = ["lit" if field == "unlit" else field for field in unlit] + [
        "shading smooth", "light sun", "colours height", "ramp viridis"]
    with open(os.path.join(config, "terrain", "views"), "w") as views:
        views.write("terrain views 2\n" + "".join("\t".join(view) + "\n" for view in (fields, unlit, lit)))
    env = {"XDG_CONFIG_HOME": config}
    for name in ("ridge", "unlit", "lit", "nowhere"):
        viewer, rendered = s.path(name + "-viewer.png"), s.path(name + "-rendered.png")
        start(s, "--size", "320x240", "--view", name, "--snapshot", viewer, height, texture, env=env)
        check(s.exit_status() == 0, "the viewer's --view %s ended badly: %s" % (name, s.stderr()))
        status, said, _ = render(s, "--size", "320x240", "--view", name, "--snapshot", rendered, height, texture,
                                 env=env)
        check(status == 0, "--view %s ended with %d: %s" % (name, status, said))
        check(filecmp.cmp(viewer, rendered, shallow=False), "--view %s: the two files differ" % name)
        check(("no view named \"%s\"" % name in said) == (name == "nowhere") and "skipped" not in said,
              "--view %s said %r" % (name, said))
    for one, other in (("ridge", "nowhere"), ("lit", "unlit")):
        check(not filecmp.cmp(s.path(one + "-rendered.png"), s.path(other + "-rendered.png"), shallow=False),
              "the view %s drew the picture of %s" % (one, other))


def case_failures(s):
    height, texture = rainier(s)
    target = s.path("view.png")
    missing = s.path("missing.tif")
    status, said, _ = render(s, "--snapshot", target, height, missing)
    check(status == 1, "an unreadable texture ended with %d" % status)
    check("Could not read texture data from file: " + missing in said, "standard error was %r" % said)
    check("terrain-render: no snapshot: not every file named could be read" in said, "standard error was %r" % said)
    check(not os.path.exists(target), "a snapshot was written")
    status, said, _ = render(s, "--snapshot", target, missing)
    check(status == 1 and "Could not read terrain data from file: " + missing in said
          and "terrain-render: no snapshot: not every file named could be read" in said,
          "a missing height file ended with %d: %r" % (status, said))
    folder = s.path("no-such-folder")
    status, said, _ = render(s, "--snapshot", os.path.join(folder, "view.png"), height)
    check(status == 1, "a snapshot into a missing folder ended with %d" % status)
    check('terrain-render: Could not save the snapshot to "%s": No such file or directory.'
          % os.path.join(folder, "view.png") in said, "standard error was %r" % said)
    check(not os.path.exists(folder), "the folder was made")
    refusals = [
        (["--shading", "bumpy", "--snapshot", target, height], 'terrain-render: --shading wants flat or smooth, not "bumpy"'),
        (["--snapshot", target, "--snapshot-size", "3x", height], "terrain-render: --snapshot-size wants 1x, 2x or 4x"),
        (["--export-mesh", s.path("m.stl"), "--snapshot", target, height], "terrain-render: unknown option: --export-mesh"),
        (["-display", ":0", "--snapshot", target, height], "terrain-render: unknown option: -display"),
        (["--size", "320x240", height], "terrain-render: --snapshot FILE and a HEIGHT_FILE are wanted"),
        (["--snapshot", target], "terrain-render: --snapshot FILE and a HEIGHT_FILE are wanted"),
    ]
    for args, message in refusals:
        status, said, _ = render(s, *args)
        check(status == 2, "%s ended with %d" % (args, status))
        check(said.startswith(message) and "\nusage: terrain-render " in said, "%s said %r" % (args, said))
    check(not os.path.exists(target), "a refused command line wrote a snapshot")
    status, _, shown = render(s, "--help")
    check(status == 0 and shown.startswith("usage: terrain-render") and "--shading" in shown
          and "-display" not in shown, "--help ended with %d: %r" % (status, shown))
    status, _, shown = render(s, "--version")
    check(status == 0 and shown.startswith("terrain-render "), "--version ended with %d: %r" % (status, shown))


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


if __name__ == "__main__":
    main(CASES, arguments)
