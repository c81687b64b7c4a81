#!/usr/bin/env python3
"""End-to-end checks of vornikalo's window under a virtual X server.

    window_test.py VORNIKALO picture      the picture at 4:3 in the demo's colours,
                                          resizing, the icon, a key ends it
    window_test.py VORNIKALO fullscreen   F11 and Alt+Enter (needs openbox)
    window_test.py VORNIKALO close        closing the window ends it at once, before
                                          another frame, exit 0 (needs openbox)
    window_test.py VORNIKALO destroyed    another program destroys the window (xdotool
                                          windowclose): it ends as a close does
    window_test.py VORNIKALO minimise     nothing is drawn while minimised; restored, the
                                          window shows the current frame at once (needs openbox)
    window_test.py VORNIKALO display-lost the X server goes away: one line, exit 1
    window_test.py VORNIKALO signals      Ctrl+C and SIGTERM end it as a key does
    window_test.py VORNIKALO depth-16     the picture on a screen of 16 bits a pixel
    window_test.py VORNIKALO no-display   no display and no terminal: exit 1
    window_test.py PROGRAM settings       the window's settings as PROGRAM takes them on its
                                          command line (vornikalo, or the window benchmark's
                                          vornikalo_window_play): pixel-perfect blocks, SDL's
                                          renderer, start scale and fullscreen (needs openbox)

What reached the screen is told by the window's test hook (VORNIKALO_WINDOW_TRACE,
described in src/window/window_trace.h). A failure's message ends with what Xvfb
and openbox printed. Exits 77 (skipped) when Xvfb, xdotool, xprop, xwininfo,
ImageMagick's import or (where needed) openbox is missing.
"""
import collections
import contextlib
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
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
    manager when one is asked for (fullscreen, closing and minimising are the
    window manager's job). What the two print is kept for a failure's message
    (captured, once the screen is closed)."""

    def __init__(self, window_manager=None, size=(SCREEN_WIDTH, SCREEN_HEIGHT), depth=24):
        self.window_manager = window_manager
        self.size = size
        self.depth = depth
        self.manager = None
        self.captured = ""
        self.folder = tempfile.TemporaryDirectory(prefix="vornikalo-window-")
        self.server_log = open(os.path.join(self.folder.name, "Xvfb.log"), "w+b")
        self.manager_log = open(os.path.join(self.folder.name, "openbox.log"), "w+b")

    def __enter__(self):
        read_end, write_end = os.pipe()
        # -noreset: otherwise the server resets whenever its last client
        # disconnects (every xprop and xdotool run is a client), and a client
        # that connects during a reset is dropped. openbox, started while the
        # check below polled, was such a client: it exited with code 1 after a
        # fraction of a second, more often the busier the machine.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0",
             f"{self.size[0]}x{self.size[1]}x{self.depth}", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=self.server_log, stderr=subprocess.STDOUT)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                self.__exit__()
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        if self.window_manager:
            self.manager = subprocess.Popen(self.window_manager + self.manager_options(), env=self.env(),
                                            stdout=self.manager_log, stderr=subprocess.STDOUT)
            deadline = time.monotonic() + 20
            while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in self.tool("xprop", "-root"):
                if self.manager.poll() is not None:
                    code = self.manager.returncode
                    self.__exit__()
                    raise Failure(f"the window manager exited with {code} before it managed the screen")
                if time.monotonic() > deadline:
                    self.__exit__()
                    raise Failure("the window manager did not start")
                time.sleep(0.1)
        return self

    def __exit__(self, *_):
        for process in (self.manager, self.server):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        parts = []
        for name, log in (("Xvfb", self.server_log), ("openbox", self.manager_log)):
            if name == "openbox" and not self.window_manager:
                continue
            log.flush()
            log.seek(0)
            text = log.read().decode(errors="replace").strip()
            parts.append(f"--- {name} printed ---\n{text}" if text else f"--- {name} printed nothing ---")
        self.captured = "\n".join(parts)

    def manager_options(self):
        """openbox's own configuration without its iconify animation: while it
        runs, the frame shows a title bar moving over the screen, not the
        window."""
        try:
            with open("/etc/xdg/openbox/rc.xml") as f:
                config = f.read()
        except OSError:
            return []
        path = os.path.join(self.folder.name, "openbox-rc.xml")
        with open(path, "w") as f:
            f.write(config.replace("<animateIconify>yes</animateIconify>", "<animateIconify>no</animateIconify>"))
        return ["--config-file", path]

    def close(self):
        self.server_log.close()
        self.manager_log.close()
        self.folder.cleanup()

    def kill_server(self):
        self.server.kill()
        self.server.wait()

    def env(self):
        return clean_environment(DISPLAY=self.display)

    def tool(self, *args):
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True,
                              timeout=20).stdout

    def screenshot(self):
        ppm = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "ppm:-"],
                             capture_output=True, timeout=30, check=True).stdout
        return Picture.from_ppm(ppm)


class Trace:
    """The window's test hook: its log of presents and its last picture."""

    def __init__(self, screen):
        self.prefix = os.path.join(screen.folder.name, "trace")

    def env(self):
        return {"VORNIKALO_WINDOW_TRACE": self.prefix}

    def lines(self):
        try:
            with open(self.prefix + ".log") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for(self, condition, what, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if condition(lines):
                return lines
            check(time.monotonic() < deadline, f"{what} did not happen; the trace ends {lines[-5:]}")
            time.sleep(0.05)

    def picture(self):
        """The last present's number and picture (320 x 200)."""
        with open(self.prefix + ".ppm", "rb") as f:
            data = f.read()
        comment = data.split(b"\n")[1].decode()
        check(comment.startswith("# present "), f"the trace's picture has no present number: {comment!r}")
        return int(comment.split()[2]), Picture.from_ppm(data)


def presents(lines):
    return [line for line in lines if line.startswith("present ")]


def present_number(line):
    return int(line.split()[1])


def process_stopped(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rpartition(")")[2].split()[0] in ("T", "t")


@contextlib.contextmanager
def stopped(demo):
    """The demo stopped (SIGSTOP) while the block runs: what its window shows
    stays as it is."""
    demo.send_signal(signal.SIGSTOP)
    try:
        deadline = time.monotonic() + 10
        while not process_stopped(demo.pid):
            check(time.monotonic() < deadline, "the demo did not stop on SIGSTOP")
            time.sleep(0.01)
        yield
    finally:
        demo.send_signal(signal.SIGCONT)


def shown_frame(screen, demo, trace):
    """A screenshot and the demo's picture it shows: taken while the demo is
    stopped just after a present (the trace's picture is written before its
    present and logged after it, so the two numbers agree only then)."""
    for _ in range(100):
        with stopped(demo):
            logged = presents(trace.lines())
            number, picture = trace.picture()
            if logged and present_number(logged[-1]) == number:
                return screen.screenshot(), picture
        time.sleep(0.03)
    raise Failure("the demo was never caught between two presents")


def sample_points(rect):
    """Where each picture pixel's centre falls in the shown rectangle."""
    left, top, right, bottom = rect
    xs = [left + (2 * i + 1) * (right - left) // 640 for i in range(320)]
    ys = [top + (2 * j + 1) * (bottom - top) // 400 for j in range(200)]
    return xs, ys


def mismatches_at_centres(shot, picture, rect, tolerance=0):
    """How many picture pixels' centres differ from their colour by more than
    tolerance in a component."""
    xs, ys = sample_points(rect)
    wrong = 0
    for j, y in enumerate(ys):
        row = shot.row(y)
        want = picture.row(j)
        for i, x in enumerate(xs):
            got, colour = row[x * 3:x * 3 + 3], want[i * 3:i * 3 + 3]
            if got != colour and (not tolerance or max(abs(a - b) for a, b in zip(got, colour)) > tolerance):
                wrong += 1
    return wrong


def check_shows_frame(screen, demo, trace, rect, what, tolerance=0):
    """At the centre of each of its pixels the window shows the demo's picture
    of that moment in the demo's colours (within tolerance in each component)."""
    shot, picture = shown_frame(screen, demo, trace)
    check(picture.lit_box() is not None, f"{what}: the demo's picture is black")
    wrong = mismatches_at_centres(shot, picture, rect, tolerance)
    check(wrong <= 64, f"{what}: {wrong} of the 64000 pixels' centres differ from the demo's current frame")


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
    """Where the window's drawable is on the screen (xdotool counts a window
    manager's frame in twice)."""
    keys = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
    for _ in range(2):
        values = {}
        for line in screen.tool("xwininfo", "-id", window).splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        if all(key in values for key in keys):
            return tuple(int(values[key]) for key in keys)
        # SDL may make the window anew when its renderer needs another kind
        # (OpenGL); the one of that title now is the demo's.
        found = screen.tool("xdotool", "search", "--name", f"^{TITLE}$").split()
        check(found, f"the window {window} is gone and none titled {TITLE!r} is there")
        window = found[-1]
    raise Failure(f"xwininfo tells no geometry of the window {window}")


def start_demo(screen, program=None, args=(), trace=None):
    env = screen.env()
    if trace is not None:
        env.update(trace.env())
    demo = subprocess.Popen([program or VORNIKALO, *args], env=env, stdin=subprocess.DEVNULL,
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
def running_demo(screen, program=None, args=(), trace=None):
    """The demo with its window shown; killed on the way out if a check failed
    before it ended."""
    demo, window = start_demo(screen, program, args, trace)
    try:
        yield demo, window
    finally:
        if demo.poll() is None:
            demo.send_signal(signal.SIGCONT)
            demo.kill()
            demo.wait()


def ended(demo, what):
    """What the demo wrote (out, err) once it ended with exit code 0 after what."""
    try:
        out, err = demo.communicate(timeout=END_TIMEOUT)
    except subprocess.TimeoutExpired:
        demo.kill()
        demo.communicate()
        raise Failure(f"vornikalo went on after {what}")
    check(demo.returncode == 0, f"vornikalo exited with {demo.returncode} after {what}: {err.decode()}")
    return out, err


def finish(demo, what):
    return ended(demo, what)[0].decode()


def wait_for_geometry(screen, window, want):
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        geometry = window_geometry(screen, window)
        if geometry[2:] == want:
            return geometry
        time.sleep(0.1)
    return geometry


def installed_icon():
    """The 64 x 64 icon the build installs, as ARGB words, row by row."""
    path = os.path.join(os.path.dirname(VORNIKALO), "packaging", "icons", "64x64", "vornikalo.png")
    rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, timeout=30,
                          check=True).stdout
    check(len(rgba) == 64 * 64 * 4, f"{path} is not a 64 x 64 picture")
    return [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2] for i in range(0, len(rgba), 4)]


def check_icon(screen, window):
    """The window's icon is the installed 64 x 64 icon's picture, so a dock
    shows one icon for both."""
    out = screen.tool("xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    check("=" in out, f"the window has no icon: {out.strip()!r}")
    values = [int(v) for v in out.partition("=")[2].replace(",", " ").split()]
    check(values[:2] == [64, 64] and len(values) == 2 + 64 * 64,
          f"the icon is {values[:2]} with {len(values) - 2} pixels, not 64 x 64")
    installed = installed_icon()
    differing = sum(1 for shown, want in zip(values[2:], installed) if shown != want)
    check(differing == 0, f"{differing} of the window icon's 4096 pixels differ from the installed icon's")


def test_window(screen):
    trace = Trace(screen)
    with running_demo(screen, trace=trace) as (demo, window):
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
        check_shows_frame(screen, demo, trace, (x, y, x + width, y + height), "960 x 720 window")
        check_icon(screen, window)

        # A wide window: the picture keeps 4:3 between black borders.
        screen.tool("xdotool", "windowmove", window, "0", "0")
        screen.tool("xdotool", "windowsize", window, "1200", "600")
        x, y, width, height = wait_for_geometry(screen, window, (1200, 600))
        check((width, height) == (1200, 600), f"the window did not take 1200 x 600 but {width} x {height}")
        time.sleep(0.8)
        check_picture_in([screen.screenshot() for _ in range(3)],
                         picture_rect(x, y, width, height), "1200 x 600 window")
        check_shows_frame(screen, demo, trace, picture_rect(x, y, width, height), "1200 x 600 window")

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
    keeps to itself) ends the demo at once: exit 0, no frame after the close."""
    trace = Trace(screen)
    with running_demo(screen, trace=trace) as (demo, window):
        trace.wait_for(lambda lines: len(presents(lines)) >= 5, "five presents")
        screen.tool("xdotool", "windowactivate", window)
        time.sleep(0.3)
        screen.tool("xdotool", "key", "alt+F4")
        out = finish(demo, "the window was closed")
        check(out == NOTICE, f"standard output was {out!r}, not the notice {NOTICE!r} and a line end")
        lines = trace.lines()
        check("closed" in lines, f"the window never saw the close; the trace ends {lines[-5:]}")
        after = lines[lines.index("closed") + 1:]
        check(not presents(after), f"pictures were presented after the close: {after}")


def test_destroyed(screen):
    """The window destroyed by another program ends the demo at once, as a
    close does: exit 0, the notice line ended, nothing on standard error (the
    seed is given), no frame after it."""
    trace = Trace(screen)
    with running_demo(screen, args=["--seed", "1"], trace=trace) as (demo, window):
        trace.wait_for(lambda lines: len(presents(lines)) >= 5, "five presents")
        screen.tool("xdotool", "windowclose", window)
        out, err = ended(demo, "its window was destroyed")
        check(not err, f"after its window was destroyed vornikalo wrote {err.decode()!r} on standard error")
        check(out.decode() == NOTICE, f"standard output was {out!r}, not the notice {NOTICE!r} and a line end")
        lines = trace.lines()
        check("closed" in lines, f"the window never saw its destruction; the trace ends {lines[-5:]}")
        after = lines[lines.index("closed") + 1:]
        check(not presents(after), f"pictures were presented after the destruction: {after}")


def test_minimise(screen):
    """Minimised, the window presents nothing while the demo goes on; restored,
    it shows the demo's current frame at once, then the frames that follow."""
    trace = Trace(screen)
    with running_demo(screen, trace=trace) as (demo, window):
        trace.wait_for(lambda lines: len(presents(lines)) >= 5, "five presents")
        screen.tool("xdotool", "windowminimize", window)
        trace.wait_for(lambda lines: "unseen" in lines, "the window noticing it was minimised")
        time.sleep(2)  # some twenty frames of the demo
        lines = trace.lines()
        unseen = lines.index("unseen")
        check(demo.poll() is None, "the demo ended while minimised")
        check(not presents(lines[unseen + 1:]), f"pictures were presented while minimised: {lines[unseen + 1:]}")

        screen.tool("xdotool", "windowactivate", window)
        lines = trace.wait_for(lambda lines: "seen" in lines[unseen:], "the window noticing it was restored")
        seen = unseen + lines[unseen:].index("seen")
        lines = trace.wait_for(lambda lines: len(presents(lines[seen:])) >= 3, "three presents after the restore")
        first = presents(lines[seen:])[0]
        check(lines[seen + 1] == first and first.endswith(" redraw"),
              f"restored, the window was not drawn at once from the kept picture: {lines[seen:seen + 4]}")
        x, y, width, height = window_geometry(screen, window)
        check_shows_frame(screen, demo, trace, picture_rect(x, y, width, height), "the restored window")

        screen.tool("xdotool", "key", "--window", window, "q")
        finish(demo, "a key press after the restore")


def test_display_lost(screen):
    """The X server goes away: one line on standard error, the notice line
    ended, exit code 1, and no waiting for the demo's end."""
    with running_demo(screen) as (demo, _):
        time.sleep(1.5)
        screen.kill_server()
        try:
            out, err = demo.communicate(timeout=END_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("vornikalo went on after its display was gone")
        err = err.decode()
        check(demo.returncode == 1, f"the exit code was {demo.returncode}, not 1: {err!r}")
        check(len(err.splitlines()) == 1 and "lost the connection to the display" in err,
              f"standard error was not the one line about the lost display: {err!r}")
        check(out.decode() == NOTICE, f"standard output was {out!r}, not the notice {NOTICE!r} and a line end")


def test_depth_16(screen):
    """A screen of 16 bits a pixel: the window surface's pixels are not four
    bytes, so the picture is drawn into one of 32 bits and converted; its
    colours are the demo's to within the 5 or 6 bits a component keeps."""
    trace = Trace(screen)
    with running_demo(screen, trace=trace) as (demo, window):
        trace.wait_for(lambda lines: len(presents(lines)) >= 5, "five presents")
        check_shows_frame(screen, demo, trace, picture_rect(*window_geometry(screen, window)),
                          "960 x 720 window at 16 bits", tolerance=8)
        screen.tool("xdotool", "key", "--window", window, "q")
        out = finish(demo, "a key press")
        check(out == NOTICE, f"standard output was {out!r}, not the notice {NOTICE!r} and a line end")


def check_whole_pixels(shot, picture, window, block, what):
    """Every screen pixel of the window: its picture pixel's colour inside the
    centred a x b blocks, black around them."""
    x, y, width, height = window
    across, down = block
    left, top = (width - 320 * across) // 2, (height - 200 * down) // 2
    border = b"\0" * (width * 3)
    wrong_rows = []
    for row in range(height):
        j = (row - top) // down
        if 0 <= row - top < 200 * down:
            pixels = picture.row(j)
            middle = b"".join(pixels[i * 3:i * 3 + 3] * across for i in range(320))
            want = border[:left * 3] + middle + border[:(width - left - 320 * across) * 3]
        else:
            want = border
        if shot.row(y + row, x, x + width) != want:
            wrong_rows.append(row)
    check(not wrong_rows, f"{what}: {len(wrong_rows)} rows of the window are not whole {across} x {down} "
                          f"pixels between black borders (first: row {wrong_rows[:1]})")


def test_settings(screen):
    """The window's settings, as vornikalo and vornikalo_window_play take them on their command lines."""
    cases = [
        (["--pixel-perfect"], "pixel-perfect", (3, 3)),
        (["--renderer", "gpu"], "SDL's renderer", None),
        (["--renderer", "gpu", "--pixel-perfect"], "SDL's renderer, pixel-perfect", (3, 3)),
        (["--renderer", "surface", "--scale", "2"], "scale 2", None),
        (["--fullscreen"], "fullscreen", None),
        (["--fullscreen", "--pixel-perfect"], "fullscreen, pixel-perfect", (4, 5)),
    ]
    for args, what, block in cases:
        trace = Trace(screen)
        with running_demo(screen, PLAY, args, trace) as (demo, window):
            trace.wait_for(lambda lines: len(presents(lines)) >= 5, f"{what}: five presents")
            geometry = window_geometry(screen, window)
            want = {"scale 2": (640, 480)}.get(what, (SCREEN_WIDTH, SCREEN_HEIGHT) if "fullscreen" in what
                                              else (960, 720))
            check(geometry[2:] == want, f"{what}: the window is {geometry[2:]}, not {want}")
            if "fullscreen" in what:
                check(geometry[:2] == (0, 0), f"{what}: the window is at {geometry[:2]}, not at the corner")
            if block:
                shot, picture = shown_frame(screen, demo, trace)
                check_whole_pixels(shot, picture, geometry, block, what)
            else:
                check_shows_frame(screen, demo, trace, picture_rect(*geometry), what)
            screen.tool("xdotool", "key", "--window", window, "q")
            finish(demo, f"a key press ({what})")
        os.remove(trace.prefix + ".log")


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
    global VORNIKALO, PLAY
    cases = {"picture": test_window, "fullscreen": test_fullscreen, "close": test_close,
             "minimise": test_minimise, "destroyed": test_destroyed, "display-lost": test_display_lost, "signals": test_signals,
             "depth-16": test_depth_16, "settings": test_settings}
    managed = ("fullscreen", "close", "minimise", "settings")
    if len(sys.argv) != 3 or sys.argv[2] not in (*cases, "no-display"):
        sys.exit(__doc__)
    VORNIKALO = PLAY = os.path.abspath(sys.argv[1])
    case = sys.argv[2]
    screen = None
    try:
        if case == "no-display":
            test_no_display()
        else:
            tools = ["Xvfb", "xdotool", "xprop", "xwininfo", "import"] + (["openbox"] if case in managed else [])
            missing = [t for t in tools if shutil.which(t) is None]
            if missing:
                print("skipped: missing " + ", ".join(missing))
                sys.exit(SKIP)
            screen = VirtualScreen(["openbox", "--sm-disable"] if case in managed else None,
                                   depth=16 if case == "depth-16" else 24)
            with screen:
                cases[case](screen)
    except Failure as failure:
        print(f"FAIL ({case}): {failure}")
        if screen is not None:
            print(screen.captured)
        sys.exit(1)
    finally:
        if screen is not None:
            screen.close()
    print(f"ok ({case})")


if __name__ == "__main__":
    main()
