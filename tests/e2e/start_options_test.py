#!/usr/bin/env python3
"""End-to-end checks of vornikalo's command line as a user meets it.

    start_options_test.py VORNIKALO CAPTURE ASSETS seed      in a terminal
    start_options_test.py VORNIKALO CAPTURE ASSETS window    under a virtual X server

seed: a run whose seed came from the clock names it after the terminal is
back in text mode, and that seed replays the same frames: the frames the
run showed equal vornikalo-capture's with that seed and the key at the frame
where the run saw it, and so do those of vornikalo --seed N, which names no
seed.

window: --scale N opens a window of N x (320 x 240); --fullscreen starts
fullscreen (with openbox); --seed S shows the capture tool's frames of seed
S; --terminal plays in the terminal though a display exists, and no window
opens.

The frames a run showed come from the program's test hook: with
VORNIKALO_FRAME_LOG=FILE it writes 'frame <counter> <crc32>' for every
picture it shows. Exits 77 (skipped) when the tools a case needs are missing.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_test import (  # noqa: E402  (the window tests' virtual screen and checks)
    SCREEN_HEIGHT, SCREEN_WIDTH, TITLE, Failure, VirtualScreen, check, clean_environment, window_geometry)

SKIP = 77
SEED_LINE = re.compile(rb"vornikalo: this run's seed was (\d+) \(vornikalo --seed \1 replays it\)\r?\n")
LEAVE = b"\x1b[?25h\x1b[?1049l"  # the terminal back in text mode
ENTER = b"\x1b[?1049h"
KEY_AFTER = 1.5  # seconds of the demo before the key


def frame_log(path):
    with open(path) as log:
        return [tuple(line.split()[1:3]) for line in log if line.startswith("frame ")]


def capture_frames(seed, key_at):
    """The capture tool's frames for that seed and key, as (counter, crc32)."""
    run = subprocess.run([CAPTURE, "--assets", ASSETS, "--seed", str(seed), "--key-at", str(key_at), "--crc"],
                         capture_output=True, text=True, timeout=120)
    check(run.returncode == 0, f"vornikalo-capture failed: {run.stderr}")
    return [tuple(line.split()[1:3]) for line in run.stdout.splitlines()]


def check_replayed(shown, seed, what):
    """The frames a run showed are the capture tool's for seed, with the key
    seen in the third frame from the end (the demo plays two frames after it)."""
    check(len(shown) >= 3, f"{what}: only {len(shown)} frames were shown")
    key_at = int(shown[-1][0]) - 2
    captured = capture_frames(seed, key_at)
    check(shown == captured,
          f"{what}: the {len(shown)} frames shown are not vornikalo-capture --seed {seed} --key-at {key_at}'s "
          f"{len(captured)}; first difference at "
          f"{next((i for i, (a, b) in enumerate(zip(shown, captured)) if a != b), min(len(shown), len(captured)))}")


def run_on_pty(args, env):
    """Runs vornikalo on an 80 x 24 pseudo-terminal, presses a key after
    KEY_AFTER seconds and returns the exit code and everything written."""
    master, child_end = pty.openpty()
    fcntl.ioctl(child_end, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    demo = subprocess.Popen([VORNIKALO, *args], stdin=child_end, stdout=child_end, stderr=child_end,
                            env=env, start_new_session=True)
    written, started, pressed = b"", time.monotonic(), False
    try:
        while True:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    written += os.read(master, 1 << 16)
                except OSError:
                    pass
            if not pressed and time.monotonic() - started > KEY_AFTER:
                os.write(master, b"q")
                pressed = True
            if demo.poll() is not None and not ready:
                break
            check(time.monotonic() - started < KEY_AFTER + 30, "vornikalo did not end after a key")
    finally:
        if demo.poll() is None:
            demo.kill()
        demo.wait()
        os.close(master)
        os.close(child_end)
    return demo.returncode, written


def terminal_environment(log, **extra):
    env = clean_environment(TERM="xterm-256color", LANG="C.UTF-8", VORNIKALO_FRAME_LOG=log, **extra)
    for name in ("TMUX", "COLORTERM", "TERM_PROGRAM", "LC_TERMINAL", "VTE_VERSION", "KITTY_WINDOW_ID"):
        env.pop(name, None)
    return env


def test_seed(scratch):
    log = os.path.join(scratch, "frames.log")

    # From the clock: the seed is named once, after the terminal is back in text mode.
    code, written = run_on_pty(["--assets", ASSETS], terminal_environment(log))
    check(code == 0, f"exit code {code}")
    named = SEED_LINE.findall(written)
    check(len(named) == 1, f"the seed was named {len(named)} times: {written[-300:]!r}")
    check(written.rfind(LEAVE) < SEED_LINE.search(written).start(),
          f"the seed was named before the terminal was back in text mode: {written[-300:]!r}")
    seed = int(named[0])
    check_replayed(frame_log(log), seed, f"the run of seed {seed} from the clock")

    # Given: the same frames, and no seed named.
    code, written = run_on_pty(["--seed", str(seed), "--assets", ASSETS], terminal_environment(log))
    check(code == 0, f"--seed {seed}: exit code {code}")
    check(b"seed was" not in written, f"--seed {seed}: the seed was named: {written[-300:]!r}")
    check_replayed(frame_log(log), seed, f"vornikalo --seed {seed}")


def start_window(screen, args, log):
    demo = subprocess.Popen([VORNIKALO, "--assets", ASSETS, *args],
                            env={**screen.env(), "VORNIKALO_FRAME_LOG": log},
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        found = screen.tool("xdotool", "search", "--name", f"^{TITLE}$").split()
        if found:
            return demo, found[0]
        check(demo.poll() is None, f"vornikalo {' '.join(args)} exited with {demo.returncode} before its window")
        time.sleep(0.1)
    demo.kill()
    raise Failure(f"vornikalo {' '.join(args)}: no window titled {TITLE!r} appeared")


def end_window(screen, demo, window, what):
    screen.tool("xdotool", "windowfocus", window)
    time.sleep(0.3)
    screen.tool("xdotool", "key", "q")
    try:
        _, err = demo.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        demo.kill()
        demo.communicate()
        raise Failure(f"{what}: vornikalo went on after a key")
    check(demo.returncode == 0, f"{what}: exit code {demo.returncode}: {err.decode()}")
    return err.decode()


def wait_for_size(screen, window, want):
    deadline = time.monotonic() + 5
    geometry = window_geometry(screen, window)
    while geometry[2:] != want and time.monotonic() < deadline:
        time.sleep(0.1)
        geometry = window_geometry(screen, window)
    return geometry


def test_window(scratch):
    log = os.path.join(scratch, "frames.log")
    with VirtualScreen(["openbox", "--sm-disable"]) as screen:
        cases = [  # options, the window's size at the start
            (["--scale", "1"], (320, 240)),
            (["--scale", "2", "--seed", "5"], (640, 480)),
            (["--fullscreen", "--seed", "6"], (SCREEN_WIDTH, SCREEN_HEIGHT)),
            (["-f", "--scale", "3"], (SCREEN_WIDTH, SCREEN_HEIGHT)),
        ]
        for args, size in cases:
            what = "vornikalo " + " ".join(args)
            demo, window = start_window(screen, args, log)
            try:
                geometry = wait_for_size(screen, window, size)
                check(geometry[2:] == size, f"{what}: the window is {geometry[2]} x {geometry[3]}, not {size}")
                time.sleep(1)
                err = end_window(screen, demo, window, what)
            finally:
                if demo.poll() is None:
                    demo.kill()
                    demo.wait()
            if "--seed" in args:
                seed = int(args[args.index("--seed") + 1])
                check("seed was" not in err, f"{what}: the seed was named: {err}")
                check_replayed(frame_log(log), seed, what)
            else:
                check(SEED_LINE.search(err.encode()),
                      f"{what}: the seed from the clock was not named: {err!r}")

        # --terminal: the picture in the terminal though the display is there.
        code, written = run_on_pty(["--terminal", "--seed", "8", "--assets", ASSETS],
                                   terminal_environment(log, DISPLAY=screen.display))
        check(code == 0, f"--terminal: exit code {code}")
        check(ENTER in written and LEAVE in written, "--terminal: the terminal's alternate screen was not used")
        check(not screen.tool("xdotool", "search", "--name", f"^{TITLE}$").split(), "--terminal opened a window")
        check_replayed(frame_log(log), 8, "vornikalo --terminal --seed 8")


def main():
    global VORNIKALO, CAPTURE, ASSETS
    cases = {"seed": test_seed, "window": test_window}
    if len(sys.argv) != 5 or sys.argv[4] not in cases:
        sys.exit(__doc__)
    VORNIKALO, CAPTURE, ASSETS = (os.path.abspath(a) for a in sys.argv[1:4])
    case = sys.argv[4]
    if case == "window":
        missing = [t for t in ("Xvfb", "xdotool", "xprop", "openbox") if shutil.which(t) is None]
        if missing:
            print("skipped: missing " + ", ".join(missing))
            sys.exit(SKIP)
    try:
        with tempfile.TemporaryDirectory(prefix="vornikalo-start-") as scratch:
            cases[case](scratch)
    except Failure as failure:
        print(f"FAIL ({case}): {failure}")
        sys.exit(1)
    print(f"ok ({case})")


if __name__ == "__main__":
    main()
