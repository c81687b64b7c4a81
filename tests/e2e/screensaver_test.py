#!/usr/bin/env python3
"""End-to-end checks of vornikalo as an XScreenSaver hack and of --loop, under a
virtual X server.

    screensaver_test.py VORNIKALO CAPTURE ASSETS hack
        --window-id into a window the test makes (as XScreenSaver's settings
        dialog does): the picture at 4:3 at the window's size between black
        borders, a resize followed, no window of its own, no keys taken,
        nothing written;
        SIGTERM ends it within 100 ms, the window left as it was
    screensaver_test.py VORNIKALO CAPTURE ASSETS gone
        the window destroyed under it ends it: exit 0, nothing written;
        also with the window named by --root's XSCREENSAVER_WINDOW
    screensaver_test.py VORNIKALO CAPTURE ASSETS root
        --root without XSCREENSAVER_WINDOW draws into the root window
    screensaver_test.py VORNIKALO CAPTURE ASSETS loop
        --loop: frame 0 of the second run follows frame 550 of the first, its
        frames those of another seed (the one named at the end), or of the
        same one with --seed; no burst of frames after SIGSTOP and SIGCONT;
        a key ends it

The host window is made with python-xlib (Debian's python3-xlib). Exits 77
(skipped) when Xvfb, xdotool, ImageMagick's import or python-xlib is missing.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

import window_test
from window_test import (Failure, Picture, Trace, VirtualScreen, check, check_picture_in,
                         check_shows_frame, picture_rect, presents, stopped)

SKIP = 77
HOOK_FRAMES = "VORNIKALO_FRAME_LOG"
LAST_FRAME = 550
SIGTERM_LIMIT = 0.1  # what XScreenSaver allows a hack before it kills it
TITLE = window_test.TITLE


def import_xlib():
    """python-xlib is pure Python: Debian's copy serves any Python 3."""
    try:
        from Xlib import X, display
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            from Xlib import X, display
        except ImportError:
            return None, None
    return X, display


X, XLIB_DISPLAY = import_xlib()


class HostWindow:
    """A window as XScreenSaver makes one for a hack: white, so the black
    borders are seen to be the hack's."""

    def __init__(self, screen, width, height):
        self.connection = XLIB_DISPLAY.Display(screen.display)
        root = self.connection.screen().root
        self.window = root.create_window(0, 0, width, height, 0, X.CopyFromParent, X.InputOutput,
                                         X.CopyFromParent, background_pixel=self.connection.screen().white_pixel)
        self.window.map()
        self.connection.sync()
        self.id = self.window.id

    def resize(self, width, height):
        self.window.configure(width=width, height=height)
        self.connection.sync()

    def destroy(self):
        self.window.destroy()
        self.connection.sync()

    def mapped(self):
        return self.window.get_attributes().map_state == X.IsViewable

    def close(self):
        self.connection.close()


def top_level_windows(screen):
    connection = XLIB_DISPLAY.Display(screen.display)
    try:
        return {child.id for child in connection.screen().root.query_tree().children}
    finally:
        connection.close()


def start_hack(screen, args, trace=None, env=None):
    full = screen.env()
    full.update(env or {})
    if trace is not None:
        full.update(trace.env())
    return subprocess.Popen([VORNIKALO, *args], env=full, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def ended_quietly(hack, what):
    out, err = window_test.ended(hack, what)
    check(out == b"" and err == b"", f"after {what} the hack wrote {out!r} and {err!r}")


def crop(shot, left, top, right, bottom):
    rows = b"".join(shot.row(y, left, right) for y in range(top, bottom))
    return Picture(right - left, bottom - top, rows)


def check_drawn_at(screen, hack, trace, size, what):
    """The hack's picture at 4:3 inside the window's area (at the corner of
    the screen), black borders around it; where each picture pixel covers
    more than two screen pixels each way, the demo's current frame at their
    centres (smaller, the centres take blends of neighbours)."""
    width, height = size
    trace.wait_for(lambda lines: len(presents(lines)) >= 3, f"{what}: three presents")
    time.sleep(0.5)
    shots = [crop(screen.screenshot(), 0, 0, width, height) for _ in range(3)]
    rect = picture_rect(0, 0, width, height)
    check_picture_in(shots, rect, what)
    if rect[2] - rect[0] >= 2 * 320:
        check_shows_frame(screen, hack, trace, rect, what)


def test_hack(screen):
    before = top_level_windows(screen)
    host = HostWindow(screen, 1280, 1024)
    trace = Trace(screen)
    hack = start_hack(screen, ["--window-id", hex(host.id)], trace)
    try:
        check_drawn_at(screen, hack, trace, (1280, 1024), "1280 x 1024 window")
        check(top_level_windows(screen) == before | {host.id}, "the hack made a window of its own")

        # Keys and clicks are XScreenSaver's to watch: typed over the window,
        # they do not end the hack.
        screen.tool("xdotool", "mousemove", "200", "200", "key", "q", "click", "1")
        time.sleep(1)
        check(hack.poll() is None, "a key or a click over its window ended the hack")

        # XScreenSaver's settings dialog resizes its preview pane.
        host.resize(400, 400)
        check_drawn_at(screen, hack, trace, (400, 400), "the window resized to 400 x 400")

        # SIGTERM: gone at once, the window still there and shown.
        sent = time.monotonic()
        hack.send_signal(signal.SIGTERM)
        hack.wait(5)
        took = time.monotonic() - sent
        ended_quietly(hack, "SIGTERM")
        check(took < SIGTERM_LIMIT, f"SIGTERM took {took * 1000:.0f} ms to end the hack")
        check(host.mapped(), "the hack's window was unmapped or destroyed when it ended")
    finally:
        if hack.poll() is None:
            hack.kill()
            hack.wait()
        host.close()


def test_gone(screen):
    cases = [
        ("--window-id in hex", lambda host: (["--window-id", hex(host.id)], {})),
        ("--window-id in decimal", lambda host: (["--window-id", str(host.id)], {})),
        ("--root with XSCREENSAVER_WINDOW", lambda host: (["--root"], {"XSCREENSAVER_WINDOW": hex(host.id)})),
    ]
    for what, command in cases:
        host = HostWindow(screen, 640, 480)
        trace = Trace(screen)
        args, env = command(host)
        hack = start_hack(screen, args, trace, env)
        try:
            trace.wait_for(lambda lines: len(presents(lines)) >= 3, f"{what}: three presents")
            host.destroy()
            ended_quietly(hack, f"its window was destroyed ({what})")
        finally:
            if hack.poll() is None:
                hack.kill()
                hack.wait()
            host.close()
        os.remove(trace.prefix + ".log")


def test_root(screen):
    trace = Trace(screen)
    hack = start_hack(screen, ["--root"], trace)
    try:
        check_drawn_at(screen, hack, trace, screen.size, "the root window")
        hack.send_signal(signal.SIGTERM)
        ended_quietly(hack, "SIGTERM")
    finally:
        if hack.poll() is None:
            hack.kill()
            hack.wait()


def frame_lines(path):
    try:
        with open(path) as f:
            return [line.split() for line in f.read().splitlines() if line.count(" ") == 2]
    except FileNotFoundError:
        return []


def runs_of(lines):
    """The frame log cut into runs, each a list of (counter, crc)."""
    runs = []
    for _, counter, crc in lines:
        if counter == "0":
            runs.append([])
        check(runs, f"the frame log does not begin with frame 0: {lines[:1]}")
        runs[-1].append((int(counter), crc))
    return runs


def captured_frames(seed):
    out = subprocess.run([CAPTURE, "--assets", ASSETS, "--seed", str(seed), "--crc"], capture_output=True,
                         text=True, timeout=120, check=True).stdout
    # "frame N CRC DELAY": the delay is the capture tool's own.
    return [(int(words[1]), words[2]) for words in (line.split() for line in out.splitlines())]


def window_of(screen, demo):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        for window in screen.tool("xdotool", "search", "--all", "--pid", str(demo.pid), "--name", TITLE).split():
            return window
        time.sleep(0.2)
    raise Failure("the looping demo's window never showed")


def test_loop(screen):
    """Two looping demos side by side, one with --seed: each reaches its
    second run. The clock's one is stopped for a while on the way. Their
    clocks run ten times as fast, so that two runs take seconds."""
    folder = screen.folder.name
    logs = {name: os.path.join(folder, f"{name}.frames") for name in ("seeded", "clock")}
    demos = {}
    for name, args in (("seeded", ["--loop", "--seed", "1"]), ("clock", ["--loop"])):
        env = screen.env()
        env[HOOK_FRAMES] = logs[name]
        env["VORNIKALO_CLOCK_RATE"] = "10"
        demos[name] = subprocess.Popen([VORNIKALO, "--assets", ASSETS, *args], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        windows = {name: window_of(screen, demo) for name, demo in demos.items()}

        # A pause: after SIGCONT the frames come at the pace they came at
        # before it, with no burst to catch up the frames of the pause.
        time.sleep(4)
        earlier = len(frame_lines(logs["clock"]))
        time.sleep(1)
        before = len(frame_lines(logs["clock"])) - earlier
        with stopped(demos["clock"]):
            time.sleep(4)
        resumed = len(frame_lines(logs["clock"]))
        time.sleep(1)
        after = len(frame_lines(logs["clock"])) - resumed
        check(after <= before * 3 // 2 + 3,
              f"{after} frames in the second after SIGCONT, {before} in the one before SIGSTOP: a burst of frames")

        deadline = time.monotonic() + 200
        while not all(len(runs_of(frame_lines(log))) >= 2 and len(runs_of(frame_lines(log))[1]) >= 30
                      for log in logs.values()):
            for name, demo in demos.items():
                check(demo.poll() is None, f"the looping demo ({name}) ended by itself with {demo.returncode}")
            check(time.monotonic() < deadline, "the looping demos did not reach their second runs")
            time.sleep(1)
        for name, window in windows.items():
            screen.tool("xdotool", "key", "--window", window, "q")
        results = {}
        for name, demo in demos.items():
            try:
                out, err = demo.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                raise Failure(f"the looping demo ({name}) went on after a key")
            check(demo.returncode == 0, f"the looping demo ({name}) exited with {demo.returncode}: {err!r}")
            check(out.decode() == window_test.NOTICE,
                  f"the looping demo ({name}) wrote {out!r}, not the notice once and a line end")
            results[name] = err.decode()
    finally:
        for demo in demos.values():
            if demo.poll() is None:
                demo.send_signal(signal.SIGCONT)
                demo.kill()
                demo.wait()

    seeded, clock = runs_of(frame_lines(logs["seeded"])), runs_of(frame_lines(logs["clock"]))
    one = captured_frames(1)
    for name, runs in (("seeded", seeded), ("clock", clock)):
        check(runs[0][-1][0] == LAST_FRAME, f"{name}: the first run ended at frame {runs[0][-1][0]}, not {LAST_FRAME}")
        check([c for c, _ in runs[0]] == list(range(LAST_FRAME + 1)), f"{name}: the first run's frames skip")
    # The key came during the second run: its last three frames are the end sequence's.
    check(seeded[0] == one and seeded[1][:-3] == one[:len(seeded[1]) - 3],
          "with --seed 1, the runs' frames are not those of vornikalo-capture --seed 1")
    check(results["seeded"] == "", f"with --seed the demo wrote {results['seeded']!r} on standard error")
    words = results["clock"].split()
    check(len(words) > 6 and words[:5] == ["vornikalo:", "this", "run's", "seed", "was"],
          f"the clock's loop did not name its seed: {results['clock']!r}")
    last_seed = int(words[5])
    second = captured_frames(last_seed)
    check(clock[1][:-3] == second[:len(clock[1]) - 3],
          f"the second run's frames are not those of the seed it named ({last_seed})")
    check(clock[0][:len(clock[1]) - 3] != clock[1][:-3], "the two runs had the same snowfall without --seed")


def main():
    global VORNIKALO, CAPTURE, ASSETS
    cases = {"hack": test_hack, "gone": test_gone, "root": test_root, "loop": test_loop}
    if len(sys.argv) != 5 or sys.argv[4] not in cases:
        sys.exit(__doc__)
    VORNIKALO, CAPTURE, ASSETS = (os.path.abspath(a) for a in sys.argv[1:4])
    window_test.VORNIKALO = VORNIKALO
    case = sys.argv[4]
    missing = [t for t in ("Xvfb", "xdotool", "import") if shutil.which(t) is None]
    if X is None:
        missing.append("python-xlib")
    if missing:
        print("skipped: missing " + ", ".join(missing))
        sys.exit(SKIP)
    screen = VirtualScreen()
    try:
        with screen:
            cases[case](screen)
    except Failure as failure:
        print(f"FAIL ({case}): {failure}")
        print(screen.captured)
        sys.exit(1)
    finally:
        screen.close()
    print(f"ok ({case})")


if __name__ == "__main__":
    main()
