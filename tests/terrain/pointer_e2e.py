#!/usr/bin/env python3
"""The mouse over the viewer's view: what the status line says is under the
pointer, and looking around, sliding and moving with drags and the wheel.
Each case runs on a private X server (see tests/e2e/driver.py).

usage: pointer_e2e.py --terrain BIN --terrain-gen BIN --close-window BIN
                      --graphics-program BIN --status-line-sample BIN
                      --testdata DIR [--window-manager] CASE
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import math
import time

from e2e.driver import CLEAR_GREY, VIEW_OFFSET, VIEW_SIZE, Failure, check, main, parse_ppm, wait_for
from e2e.terrain_session import arguments, generate, save_png_snapshot, start, start_viewer

# The status line of a 640 x 480 view: below the view and its margin.
STRIP = (VIEW_OFFSET[0], VIEW_OFFSET[1] + VIEW_SIZE[1] + 5, VIEW_SIZE[0], 25)

# The flat terrain of the readout case and the viewer's fixed scale.
FLAT_SIZE = 64
FLAT_LEVEL = 100
SPACING = 4096.0 / FLAT_SIZE * 60.0
GROUND = FLAT_LEVEL * 3.6 * 10.004 + 284.0
EYE_HEIGHT = 1000.0


def write_flat_terrain(path):
    with open(path, "wb") as f:
        f.write(b"P5 %d %d 255\n" % (FLAT_SIZE, FLAT_SIZE))
        f.write(bytes([FLAT_LEVEL]) * (FLAT_SIZE * FLAT_SIZE))


def flat_point_under(px, py):
    """The grid point the start camera sees at view pixel (px, py) of the
    flat terrain, worked out here on its own: the camera 1000 above point
    (0, 0) looks level along the diagonal with 60 degrees of vertical field
    of view; None over the sky or off the grid, or when the point met lies
    too near the middle between two grid points to tell."""
    w, h = VIEW_SIZE
    tan = math.tan(math.radians(30))
    across = ((px + 0.5) / w * 2 - 1) * (w / h) * tan
    down = -((h - py - 0.5) / h * 2 - 1) * tan
    if down <= 0:
        return None
    t = EYE_HEIGHT / down
    c = math.sqrt(0.5)
    # In the map's frame (x east, y north) forward is (c, -c), towards the
    # far corner, and right of the view (-c, -c); rows run south, so the
    # row is -y over the spacing.
    x, y = t * c * (1 - across), -t * c * (1 + across)
    fi, fj = x / SPACING, -y / SPACING
    if min(abs(fi - math.floor(fi) - 0.5), abs(fj - math.floor(fj) - 0.5)) < 0.05:
        return None
    i, j = round(fi), round(fj)
    if not (0 <= i < FLAT_SIZE and 0 <= j < FLAT_SIZE):
        return None
    return i, j


def strip_of(s, window):
    x, y, _, _ = s.geometry(window)
    return s.grab(x + STRIP[0], y + STRIP[1], STRIP[2], STRIP[3])


def wait_flat_drawn(s, window):
    """Untextured flat ground shows two colours only, sky and lit ground:
    the frame is up once two grabs a moment apart agree and show both."""
    def settled():
        a = s.grab_view(window)
        time.sleep(0.3)
        b = s.grab_view(window)
        return a if a == b and a[2][:3] == CLEAR_GREY and a[2][-3:] != CLEAR_GREY else None
    return wait_for(settled, "a whole frame of flat ground")


def sample_strip(s, text):
    """The status line as the shell draws it holding text."""
    check(s.options.status_line_sample, "--status-line-sample is needed")
    out = s.path("strip.ppm")
    result = s.run([s.options.status_line_sample, text, out])
    check(result.returncode == 0, "status-line-sample failed: " + result.stderr.decode())
    with open(out, "rb") as f:
        return parse_ppm(f.read())


# Pointer moves go without --sync, which waits for good when the pointer is
# at the place already; what follows waits for its effect instead.

def move_in_view(s, window, px, py):
    x, y, _, _ = s.geometry(window)
    s.run(["xdotool", "mousemove", str(x + VIEW_OFFSET[0] + px), str(y + VIEW_OFFSET[1] + py)])


def expect_strip(s, window, text, what):
    want = sample_strip(s, text)
    try:
        wait_for(lambda: strip_of(s, window) == want, what)
    except Failure:
        raise Failure("%s: the status line does not read %r" % (what, text))


def case_pointer_readout(s):
    """Moving the pointer over the view names the grid point under it,
    exactly as it is worked out here for the flat terrain; over the sky and
    outside the view the line is empty."""
    height = s.path("flat.ppm")
    write_flat_terrain(height)
    _, texture = generate(s, "64", seed=2)
    start(s, height, texture)
    window = s.wait_window("Graphics Program")
    s.point_into(window)
    wait_flat_drawn(s, window)
    empty = sample_strip(s, "")
    pixels = [(320, 250), (100, 262), (600, 245), (320, 300), (40, 400), (500, 241)]
    points = [(p, flat_point_under(*p)) for p in pixels]
    points = [(p, q) for p, q in points if q is not None]
    check(len(points) >= 4, "too few pixels with a point to read: %s" % points)
    shown = set()
    for (px, py), (i, j) in points:
        move_in_view(s, window, px, py)
        text = "x %d  y %d  level %.1f" % (i, j, FLAT_LEVEL)
        expect_strip(s, window, text, "the pointer at %d,%d" % (px, py))
        shown.add(text)
    check(len(shown) >= 3, "the pointer read the same few points: %s" % sorted(shown))
    # Above the horizon: the sky.
    move_in_view(s, window, 320, 100)
    wait_for(lambda: strip_of(s, window) == empty, "an empty status line over the sky")
    # Back over the ground, then out of the view onto the menu bar.
    (px, py), _ = points[0]
    move_in_view(s, window, px, py)
    wait_for(lambda: strip_of(s, window) != empty, "the readout again")
    move_in_view(s, window, 320, -20)
    wait_for(lambda: strip_of(s, window) == empty, "an empty status line once the pointer left the view")
    s.key("ctrl+q")
    check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")


def corner_texture(path):
    """64 x 64 quadrants: red top-left, green top-right, blue bottom-left,
    white bottom-right."""
    rows = []
    for y in range(64):
        for x in range(64):
            right, bottom = x >= 32, y >= 32
            rows.append({(False, False): b"\xff\x00\x00", (True, False): b"\x00\xff\x00",
                         (False, True): b"\x00\x00\xff", (True, True): b"\xff\xff\xff"}[(right, bottom)])
    with open(path, "wb") as f:
        f.write(b"P6 64 64 255\n" + b"".join(rows))


def colour_turn(picture):
    """Twice the signed area of the triangle from the red to the green to
    the blue part of a picture (rows down): positive where they turn as in
    the texture, negative for its mirror image; None when one is missing."""
    w, h, rgb = picture
    sums = {"r": [0, 0, 0], "g": [0, 0, 0], "b": [0, 0, 0]}
    for k in range(0, len(rgb), 3):
        r, g, b = rgb[k], rgb[k + 1], rgb[k + 2]
        name = "r" if r > 200 and g < 60 and b < 60 else "g" if g > 200 and r < 60 and b < 60 else \
            "b" if b > 200 and r < 60 and g < 60 else None
        if name:
            p = sums[name]
            p[0] += (k // 3) % w
            p[1] += (k // 3) // w
            p[2] += 1
    if min(p[2] for p in sums.values()) < 500:
        return None
    (rx, ry), (gx, gy), (bx, by) = [(p[0] / p[2], p[1] / p[2]) for p in (sums["r"], sums["g"], sums["b"])]
    return (gx - rx) * (by - ry) - (gy - ry) * (bx - rx)


def case_map_turned_in_snapshots(s):
    """From high above, a snapshot of a flat grid shows its texture turned,
    never mirrored, for an 8-bit picture and for an elevation model: forward
    45 steps, up 130, dragged to look down."""
    texture = s.path("corners.ppm")
    corner_texture(texture)
    picture = s.path("flat.ppm")
    with open(picture, "wb") as f:
        f.write(b"P5 65 65 255\n" + bytes(65 * 65))
    model = s.path("flat.asc")
    with open(model, "w") as f:
        f.write("ncols 65\nnrows 65\nxllcorner 0\nyllcorner 0\ncellsize 1\n")
        f.write(("100 " * 65 + "\n") * 65)
    for height in (picture, model):
        start(s, height, texture)
        window = s.wait_window("Graphics Program")
        s.point_into(window)
        wait_flat_drawn(s, window)
        s.key(*(["Up"] * 45))
        s.key(*(["alt+Up"] * 130))
        drag(s, window, 1, 0, -400)
        s.key("ctrl+x")
        s.wait_view_rest(window, "the textured view from above", quiet=0.6)
        saved = save_png_snapshot(s, window, s.path("above.png"))
        turn = colour_turn(saved)
        check(turn is not None, "%s: the snapshot does not show the three coloured corners" % height)
        check(turn > 0, "%s: the snapshot shows the texture mirrored" % height)
        s.key("ctrl+q")
        s.check_exit_zero("Ctrl+Q did not exit with 0")


def differing(a, b):
    return sum(1 for k in range(0, len(a[2]), 3) if a[2][k:k + 3] != b[2][k:k + 3])


def drag(s, window, button, dx, dy):
    x, y, _, _ = s.geometry(window)
    cx, cy = x + VIEW_OFFSET[0] + 320, y + VIEW_OFFSET[1] + 240
    s.run(["xdotool", "mousemove", str(cx), str(cy)])
    time.sleep(0.2)
    s.run(["xdotool", "mousedown", str(button)])
    time.sleep(0.2)
    s.run(["xdotool", "mousemove", str(cx + dx), str(cy + dy)])
    time.sleep(0.2)
    s.run(["xdotool", "mouseup", str(button)])


def case_orbit_and_home(s):
    """A right drag turns the view around the ground under it and Home comes
    back to the start camera, with or without a window manager."""
    height, texture = generate(s, "256", seed=9)
    window, first = start_viewer(s, height, texture)
    drag(s, window, 3, 60, 0)
    turned = s.wait_view_change(window, first, "the turn around the ground with a right drag")
    s.key("Home")
    s.wait_view_equal(window, first, "the start camera with Home after the right drag")
    check(turned != first, "the right drag changed nothing")


def case_fly_and_home(s):
    """A double click flies down to the ground clicked, and Home comes back
    to the start camera, with or without a window manager."""
    height, texture = generate(s, "256", seed=9)
    window, first = start_viewer(s, height, texture)
    s.point_into(window)
    x, y, _, _ = s.geometry(window)
    ground = (x + VIEW_OFFSET[0] + 320, y + VIEW_OFFSET[1] + 400)
    s.run(["xdotool", "mousemove", "--sync", str(ground[0]), str(ground[1])])
    time.sleep(0.3)
    s.run(["xdotool", "click", "--repeat", "2", "--delay", "100", "1"])
    s.wait_view_change(window, first, "the flight of a double click")
    landed = s.wait_view_rest(window, "the end of the flight", quiet=1.0)
    check(differing(landed, first) > 1000, "the double click did not fly anywhere")
    s.key("Home")
    s.wait_view_equal(window, first, "the start camera with Home after the flight")


def case_mouse_drags_and_wheel(s):
    """A notch of the wheel is a step as Up or Down; a left drag of 40
    pixels turns as far as a press of Left or Right; a middle drag of 10
    pixels slides as Alt and an arrow; a vertical left drag tilts the view
    and tilts it back; with or without a window manager."""
    height, texture = generate(s, "256", seed=9)
    window, first = start_viewer(s, height, texture)

    # The wheel away from the user is a step forward, Down takes it back.
    s.run(["xdotool", "click", "4"])
    s.wait_view_change(window, first, "a step forward on the wheel")
    s.key("Down")
    s.wait_view_equal(window, first, "the step back with Down")
    s.run(["xdotool", "click", "5"])
    s.wait_view_change(window, first, "a step back on the wheel")
    s.key("Up")
    s.wait_view_equal(window, first, "the step forward with Up")

    # Middle drag: 10 pixels to the right slides left, as Alt+Left.
    s.key("alt+Left")
    slid = s.wait_view_change(window, first, "the slide with Alt+Left")
    s.key("alt+Right")
    s.wait_view_equal(window, first, "the slide back with Alt+Right")
    drag(s, window, 2, 10, 0)
    s.wait_view_equal(window, slid, "the middle drag sliding as Alt+Left does")
    s.key("alt+Right")
    s.wait_view_equal(window, first, "the slide back after the drag")

    # Left drag: 40 pixels to the right turns 10 degrees left, as Left.
    s.key("Left")
    turned = s.wait_view_change(window, first, "the turn with Left")
    s.key("Right")
    s.wait_view_equal(window, first, "the turn back with Right")
    drag(s, window, 1, 40, 0)
    dragged = s.wait_view_change(window, first, "the turn by dragging")
    dragged = wait_for(lambda: differing(s.grab_view(window), turned) < 200 and s.grab_view(window),
                       "the drag turning as far as Left")
    check(differing(dragged, turned) < 200, "the drag turned another way than Left")

    # Dragging down looks up: more sky; dragging back up looks level again.
    before = s.grab_view(window)
    drag(s, window, 1, 0, 60)
    raised = s.wait_view_change(window, before, "the tilt by dragging down")
    sky = lambda image: sum(1 for k in range(0, len(image[2]), 3 * 7) if image[2][k:k + 3] == CLEAR_GREY)  # noqa: E731
    check(sky(raised) > sky(before), "dragging down did not look up")
    drag(s, window, 1, 0, -60)
    wait_for(lambda: differing(s.grab_view(window), before) < 200, "the tilt back by dragging up")
    s.key("ctrl+q")
    check(s.exit_status() == 0, "Ctrl+Q did not exit with 0")


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


if __name__ == "__main__":
    main(CASES, arguments)
