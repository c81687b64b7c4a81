#!/usr/bin/env python3
"""End-to-end checks of vornikalo's window under a virtual X server.

    window_test.py VORNIKALO picture      the picture at 4:3 in the demo's colours,
                                          resizing, a key ends it
    window_test.py VORNIKALO fullscreen   F11 and Alt+Enter (needs openbox)
    window_test.py VORNIKALO close        closing the window ends it (needs openbox)
    window_test.py VORNIKALO signals      Ctrl+C and SIGTERM end it as a key does
    window_test.py VORNIKALO no-display   no display and no terminal: exit 1

Exits 77 (skipped) when Xvfb, xdotool, xprop, ImageMagick's import or (for
fullscreen and close) openbox is missing.
"""
import collections
import contextlib
import os
import select
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024
TITLE = "Vornikalo 99"
NOTICE = "\tLasketaan......\n"
END_TIMEOUT = 5.0  # the end sequence is three frames; this only catches a key that is ignored


def scale_6_to_8(v):
    return (v * 255 + 31) // 63


# Colours the demo's palette gives its picture, as the window must show them.
TEXT_RED = (scale_6_to_8(60), 0, 0)
SNOW_GREYS = {(scale_6_to_8(9 * i),) * 3 for i in range(2, 8)}
BRANCH_GREENS = {(0, scale_6_to_8(9 * i), 0) for i in range(1, 8)}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def clean_environment(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    # In a sanitizer build: SDL, D-Bus and Mesa keep some memory to the end on
    # purpose, so leaks are not looked for here; the headless whole runs and
    # memcheck look for the demo's own.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    env.update(extra)
    return env


class VirtualScreen:
    """An Xvfb server on a display number it picks itself, with a window
    manager when one is asked for (fullscreen is the window manager's job)."""

    def __init__(self, window_manager=None):
        self.window_manager = window_manager
        self.manager = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                self.server.kill()
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        if self.window_manager:
            self.manager = subprocess.Popen(self.window_manager, env=self.env(),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in self.tool("xprop", "-root"):
                if time.monotonic() > deadline or self.manager.poll() is not None:
                    self.__exit__()
                    raise Failure("the window manager did not start")
                time.sleep(0.1)
        return self

    def __exit__(self, *_):
        if self.manager is not None:
            self.manager.terminate()
            self.manager.wait(10)
        self.server.terminate()
        self.server.wait(10)

    def env(self):
        return clean_environment(DISPLAY=self.display)

    def tool(self, *args):
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True,
                              timeout=20).stdout

    def screenshot(self):
        ppm = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "ppm:-"],
                             capture_output=True, timeout=30, check=True).stdout
        return Picture.from_ppm(ppm)


class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        check(fields[0] == b"P6" and fields[3] == b"255", "import did not give an 8-bit PPM")
        width, height = int(fields[1]), int(fields[2])
        return Picture(width, height, data[pos + 1:pos + 1 + width * height * 3])

    def row(self, y, left=0, right=None):
        right = self.width if right is None else right
        return self.rgb[(y * self.width + left) * 3:(y * self.width + right) * 3]

    def lit_box(self):
        """The bounding box (left, top, right, bottom; exclusive) of the non-black pixels."""
        box = None
        for y in range(self.height):
            row = self.row(y)
            stripped = row.lstrip(b"\0")
            if not stripped:
                continue
            left = (len(row) - len(stripped)) // 3
            right = (len(row.rstrip(b"\0")) + 2) // 3
            box = (left, y, right, y + 1) if box is None else (
                min(box[0], left), box[1], max(box[2], right), y + 1)
        return box

    def colours(self, left, top, right, bottom):
        counts = collections.Counter()
        for y in range(top, bottom):
            row = self.row(y, left, right)
            counts.update(zip(row[0::3], row[1::3], row[2::3]))
        return counts


def picture_rect(left, top, width, height):
    """Where a 4:3 picture goes in a window of that size: centred, as large as fits."""
    w, h = width, width * 3 // 4
    if h > height:
        w, h = height * 4 // 3, height
    return (left + (width - w) // 2, top + (height - h) // 2,
            left + (width - w) // 2 + w, top + (height - h) // 2 + h)


def check_picture_in(shots, rect, what):
    """The lit pixels stay inside the 4:3 rectangle and reach near its edges (snow
    falls all over the picture); the colours are the demo's."""
    left, top, right, bottom = rect
    union = None
    for shot in shots:
        box = shot.lit_box()
        check(box is not None, f"{what}: the screen is black")
        union = box if union is None else (min(union[0], box[0]), min(union[1], box[1]),
                                           max(union[2], box[2]), max(union[3], box[3]))
    slack = 2
    check(union[0] >= left - slack and union[1] >= top - slack and
          union[2] <= right + slack and union[3] <= bottom + slack,
          f"{what}: lit pixels at {union} reach outside the 4:3 picture {rect}")
    check(union[2] - union[0] >= 0.6 * (right - left) and union[3] - union[1] >= 0.6 * (bottom - top),
          f"{what}: lit pixels at {union} fill too little of the 4:3 picture {rect}")
    counts = collections.Counter()
    for shot in shots:
        counts.update(shot.colours(*rect))
    snow = sum(counts[c] for c in SNOW_GREYS)
    green = sum(counts[c] for c in BRANCH_GREENS)
    check(snow > 50, f"{what}: no snow greys of the demo's palette in the picture")
    check(green > 500, f"{what}: no branch greens of the demo's palette in the picture")
    return counts


def window_geometry(screen, window):
    values = {}
    for line in screen.tool("xdotool", "getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def start_demo(screen):
    demo = subprocess.Popen([VORNIKALO], env=screen.env(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        found = screen.tool("xdotool", "search", "--name", f"^{TITLE}$").split()
        if found:
            return demo, found[0]
        check(demo.poll() is None, f"vornikalo exited with {demo.returncode} before its window showed")
        time.sleep(0.1)
    demo.kill()
    raise Failure(f"no window titled {TITLE!r} appeared")


@contextlib.contextmanager
def running_demo(screen):
    """The demo with its window shown; killed on the way out if a check failed
    before it ended."""
    demo, window = start_demo(screen)
    try:
        yield demo, window
    finally:
        if demo.poll() is None:
            demo.kill()
            demo.wait()


def finish(demo, what):
    try:
        out, err = demo.communicate(timeout=END_TIMEOUT)
    except subprocess.TimeoutExpired:
        demo.kill()
        demo.communicate()
        raise Failure(f"vornikalo went on after {what}")
    check(demo.returncode == 0, f"vornikalo exited with {demo.returncode} after {what}: {err.decode()}")
    return out.decode()


def wait_for_geometry(screen, window, want):
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        geometry = window_geometry(screen, window)
        if geometry[2:] == want:
            return geometry
        time.sleep(0.1)
    return geometry


def test_window(screen):
    with running_demo(screen) as (demo, window):
        x, y, width, height = window_geometry(screen, window)
        check((width, height) == (960, 720), f"the window opened at {width} x {height}, not 960 x 720")
        time.sleep(2)
        shots = []
        for _ in range(6):
            shots.append(screen.screenshot())
            time.sleep(0.7)
        counts = check_picture_in(shots, (x, y, x + width, y + height), "960 x 720 window")
        check(counts[TEXT_RED] > 50, "the message text's red is missing from the picture")
        check(len({shot.rgb for shot in shots}) > 1, "the picture does not change")

        # A wide window: the picture keeps 4:3 between black borders.
        screen.tool("xdotool", "windowmove", window, "0", "0")
        screen.tool("xdotool", "windowsize", window, "1200", "600")
        x, y, width, height = wait_for_geometry(screen, window, (1200, 600))
        check((width, height) == (1200, 600), f"the window did not take 1200 x 600 but {width} x {height}")
        time.sleep(0.8)
        check_picture_in([screen.screenshot() for _ in range(3)],
                         picture_rect(x, y, width, height), "1200 x 600 window")

        # Any key ends it.
        screen.tool("xdotool", "windowfocus", window)
        time.sleep(0.3)
        screen.tool("xdotool", "key", "q")
        out = finish(demo, "a key press")
        check(out == NOTICE, f"standard output was {out!r}, not the notice {NOTICE!r} and a line end")


def test_fullscreen(screen):
    with running_demo(screen) as (demo, window):
        time.sleep(1)
        windowed = window_geometry(screen, window)
        screen.tool("xdotool", "windowfocus", window)
        time.sleep(0.3)
        screen.tool("xdotool", "key", "F11")
        geometry = wait_for_geometry(screen, window, (SCREEN_WIDTH, SCREEN_HEIGHT))
        check(geometry == (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT),
              f"after F11 the window is at {geometry}, not covering the screen")
        time.sleep(0.8)
        check(demo.poll() is None, "F11 ended the demo")
        check_picture_in([screen.screenshot() for _ in range(3)],
                         picture_rect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), "fullscreen")

        # F11 again gives the window back; Alt+Enter (Alt goes down first) toggles too.
        screen.tool("xdotool", "key", "F11")
        geometry = wait_for_geometry(screen, window, windowed[2:])
        check(geometry[2:] == windowed[2:], f"a second F11 left the window at {geometry}, not {windowed}")
        screen.tool("xdotool", "key", "alt+Return")
        geometry = wait_for_geometry(screen, window, (SCREEN_WIDTH, SCREEN_HEIGHT))
        check(geometry[2:] == (SCREEN_WIDTH, SCREEN_HEIGHT), f"after Alt+Enter the window is at {geometry}")
        time.sleep(0.5)
        check(demo.poll() is None, "Alt+Enter ended the demo")

        screen.tool("xdotool", "key", "space")
        out = finish(demo, "a key press in fullscreen")
        check(out == NOTICE, f"standard output was {out!r}, not the notice {NOTICE!r} and a line end")


def test_close(screen):
    """Closing the window (openbox closes the active window on Alt+F4, which it
    keeps to itself) ends the demo as a key does."""
    with running_demo(screen) as (demo, window):
        time.sleep(1)
        screen.tool("xdotool", "windowactivate", window)
        time.sleep(0.3)
        screen.tool("xdotool", "key", "alt+F4")
        out = finish(demo, "the window was closed")
        check(out == NOTICE, f"standard output was {out!r}, not the notice {NOTICE!r} and a line end")

def test_signals(screen):
    for name in ("SIGINT", "SIGTERM"):
        with running_demo(screen) as (demo, _):
            time.sleep(1.5)
            demo.send_signal(getattr(signal, name))
            out = finish(demo, name)
            check(out == NOTICE, f"after {name} standard output was {out!r}, not {NOTICE!r}")
            check(not screen.tool("xdotool", "search", "--name", f"^{TITLE}$").split(),
                  f"the window stayed after {name}")


def test_no_display():
    if any(os.access(card, os.R_OK | os.W_OK) for card in ("/dev/dri/card0", "/dev/dri/card1")):
        print("skipped: this machine may show the window on its console (KMS/DRM)")
        sys.exit(SKIP)
    try:
        run = subprocess.run([VORNIKALO], env=clean_environment(), stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        raise Failure("without a display vornikalo did not stop")
    err = run.stderr.decode()
    check(run.returncode == 1, f"without a display the exit code was {run.returncode}, not 1: {err}")
    check("no display" in err and "vornikalo-capture" in err,
          f"the message does not say there is no display or name vornikalo-capture: {err!r}")
    check(run.stdout.decode() == NOTICE, f"standard output was {run.stdout!r}")


def main():
    global VORNIKALO
    cases = {"picture": test_window, "fullscreen": test_fullscreen, "close": test_close,
             "signals": test_signals}
    if len(sys.argv) != 3 or sys.argv[2] not in (*cases, "no-display"):
        sys.exit(__doc__)
    VORNIKALO = os.path.abspath(sys.argv[1])
    case = sys.argv[2]
    try:
        if case == "no-display":
            test_no_display()
        else:
            managed = case in ("fullscreen", "close")
            tools = ["Xvfb", "xdotool", "xprop", "import"] + (["openbox"] if managed else [])
            missing = [t for t in tools if shutil.which(t) is None]
            if missing:
                print("skipped: missing " + ", ".join(missing))
                sys.exit(SKIP)
            manager = ["openbox", "--sm-disable"] if managed else None
            with VirtualScreen(manager) as screen:
                cases[case](screen)
    except Failure as failure:
        print(f"FAIL ({case}): {failure}")
        sys.exit(1)
    print(f"ok ({case})")


if __name__ == "__main__":
    main()
