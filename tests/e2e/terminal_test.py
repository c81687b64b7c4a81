#!/usr/bin/env python3
"""End-to-end checks of vornikalo drawn in a terminal, with no display.

    terminal_test.py VORNIKALO tmux       inside tmux
    terminal_test.py VORNIKALO graphics   on a pseudo-terminal posing as terminals
                                          with and without pixel graphics

tmux: for each way of ending it (a key, Ctrl+C, SIGTERM) the picture is drawn
in colour at 4:3, follows a resized terminal, and afterwards the terminal is
as it was (the shell's screen with the notice, the cursor shown, line mode
and echo back) and the exit code is 0. Exits 77 (skipped) when tmux is missing.

graphics: sixel for a terminal known to have it, kitty graphics for kitty,
block symbols elsewhere or when the terminal does not tell its cell size;
every picture placed by moving the cursor (nothing scrolls); the terminal's
modes as they were afterwards; SIGHUP and a hung-up terminal end it with
exit code 0; a "dumb" terminal gets the no-display stop.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time

SKIP = 77
COLUMNS, ROWS = 120, 40
END_TIMEOUT = 5.0  # the end sequence is three frames; this only catches a key that is ignored

# Runs the demo, then reports its exit code and the terminal's modes.
SCRIPT = ('"$1"; echo "EXIT=$?"; '
          'echo "MODES=$(stty -a | tr " ;" "\\n\\n" | grep -E "^-?(icanon|echo|isig)$" | tr "\\n" " ")"; '
          'exec sh')


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Session:
    def __init__(self, name, vornikalo):
        self.socket = f"vornikalo-test-{os.getpid()}-{name}"
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TMUX")}
        env.update(LANG="C.UTF-8", PS1="$ ")
        self.env = env
        self.tmux("new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS), "-s", "demo",
                  "--", "sh", "-c", SCRIPT, "sh", vornikalo)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], env=self.env,
                              capture_output=True, text=True, timeout=20, check=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], env=self.env, capture_output=True)

    def screen(self, colours=False, joined=False):
        """The pane's text; joined: lines the terminal wrapped joined again."""
        return self.tmux("capture-pane", "-t", "demo", "-p", *(["-e"] if colours else []),
                         *(["-J"] if joined else []))

    def picture_rows(self):
        """Rows that carry colours: the picture (blank cells around it have none)."""
        return [line for line in self.screen(colours=True).splitlines()
                if "\x1b[38;" in line or "\x1b[48;" in line]

    def wait_until(self, condition, what, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.2)
        raise Failure(f"{what}; the pane shows:\n{self.screen()}")

    def demo_pid(self):
        shell = self.tmux("display", "-p", "-t", "demo", "#{pane_pid}").strip()
        with open(f"/proc/{shell}/task/{shell}/children") as children:
            return int(children.read().split()[0])


def expected_rows(columns, rows):
    """Picture rows at 4:3 with cells twice as tall as wide."""
    return min(rows, round(columns * 3 / 8))


def run_case(vornikalo, name, end):
    session = Session(name, vornikalo)
    try:
        def full_picture():
            rows = session.picture_rows()
            return rows if len(rows) >= expected_rows(COLUMNS, ROWS) - 1 else None

        rows = session.wait_until(full_picture, f"{name}: no coloured picture filled the terminal")
        check(session.tmux("display", "-p", "-t", "demo", "#{cursor_flag} #{alternate_on}").split() == ["0", "1"],
              f"{name}: while the picture plays the cursor should be hidden on the alternate screen")
        check(len(rows) <= ROWS, f"{name}: the picture has {len(rows)} rows in a {ROWS}-row terminal")

        # A narrower terminal: the picture shrinks to keep 4:3.
        session.tmux("resize-window", "-t", "demo", "-x", "60", "-y", str(ROWS))
        want = expected_rows(60, ROWS)
        session.wait_until(lambda: abs(len(session.picture_rows()) - want) <= 1,
                           f"{name}: after the resize to 60 columns the picture is not {want} rows high")

        end(session)
        text = session.wait_until(lambda: "MODES=" in session.screen() and session.screen(joined=True),
                                  f"{name}: vornikalo did not end", timeout=END_TIMEOUT)
        lines = [line.rstrip() for line in text.splitlines()]
        exit_line = next((i for i, line in enumerate(lines) if line.startswith("EXIT=")), None)
        check(exit_line is not None and exit_line + 1 < len(lines), f"{name}: no exit code shown:\n{text}")
        check(lines[exit_line] == "EXIT=0", f"{name}: {lines[exit_line]}, not EXIT=0")
        check(exit_line > 1 and lines[exit_line - 2].strip() == "Lasketaan......"
              and SEED_LINE.fullmatch(lines[exit_line - 1].encode()),
              f"{name}: the shell's screen does not show the notice line and the seed before the exit code:\n{text}")
        modes = lines[exit_line + 1].removeprefix("MODES=").split()
        check(sorted(modes) == ["echo", "icanon", "isig"], f"{name}: terminal modes left as {modes}")
        state = session.tmux("display", "-p", "-t", "demo", "#{cursor_flag} #{alternate_on}").split()
        check(state == ["1", "0"], f"{name}: cursor shown / alternate screen is {state}, not 1 0")
    finally:
        session.close()


def test_tmux(vornikalo):
    if shutil.which("tmux") is None:
        print("skipped: tmux is missing")
        sys.exit(SKIP)
    ends = {
        "key": lambda s: s.tmux("send-keys", "-t", "demo", "q"),
        "ctrl-c": lambda s: s.tmux("send-keys", "-t", "demo", "C-c"),
        "sigterm": lambda s: os.kill(s.demo_pid(), signal.SIGTERM),
    }
    for name, end in ends.items():
        run_case(vornikalo, name, end)


ENTER = b"\x1b[?1049h"
LEAVE = b"\x1b[?25h\x1b[?1049l"
SIXEL = b"\x1bP"
KITTY = b"\x1b_Ga=T"
COLOUR = b"\x1b[38;"
# Named on standard error once the terminal is back in text mode.
SEED_LINE = re.compile(rb"vornikalo: this run's seed was (\d+) \(vornikalo --seed \1 replays it\)")


def run_on_pty(vornikalo, term, pixels, end="key"):
    """Runs the demo on a pseudo-terminal of 80 x 24 cells (of 10 x 20 pixels when
    pixels is true) for two seconds, then ends it: end is "key" (a key press),
    "sighup" (the signal of a closed terminal) or "hangup" (the terminal's other
    side closes). Returns the exit code, everything written and whether the
    terminal's modes came back unchanged (None after a hang-up)."""
    master, child_end = pty.openpty()
    fcntl.ioctl(child_end, termios.TIOCSWINSZ,
                struct.pack("HHHH", 24, 80, 800 if pixels else 0, 480 if pixels else 0))
    modes_before = termios.tcgetattr(child_end)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TMUX", "COLORTERM",
                        "TERM_PROGRAM", "LC_TERMINAL", "VTE_VERSION", "KITTY_WINDOW_ID")}
    env.update(TERM=term, LANG="C.UTF-8")
    demo = subprocess.Popen([vornikalo], stdin=child_end, stdout=child_end, stderr=child_end,
                            env=env, start_new_session=True)
    written, started, ended = b"", time.monotonic(), False
    try:
        while True:
            ready = []
            if master >= 0:
                ready, _, _ = select.select([master], [], [], 0.1)
            else:
                time.sleep(0.1)
            if ready:
                try:
                    chunk = os.read(master, 1 << 16)
                except OSError:
                    chunk = b""
                written += chunk
            if not ended and time.monotonic() - started > 2:
                ended = True
                if end == "key":
                    os.write(master, b"q")
                elif end == "sighup":
                    demo.send_signal(signal.SIGHUP)
                else:
                    os.close(master)
                    master = -1
            if demo.poll() is not None and not ready:
                break
            check(time.monotonic() - started < 2 + 30, f"{term}: vornikalo did not end after {end}")
        # A hung-up terminal has no modes left to look at.
        modes_after = termios.tcgetattr(child_end) if master >= 0 else None
    finally:
        if demo.poll() is None:
            demo.kill()
        demo.wait()
        if master >= 0:
            os.close(master)
        os.close(child_end)
    return demo.returncode, written, None if modes_after is None else modes_before == modes_after


def test_graphics(vornikalo):
    cases = [  # TERM, the terminal tells its pixel size, what the picture must be drawn with
        ("foot", True, SIXEL),
        ("xterm-kitty", True, KITTY),
        ("xterm-256color", True, COLOUR),
        ("foot", False, COLOUR),
    ]
    for term, pixels, drawn_with in cases:
        what = f"TERM={term}" + ("" if pixels else " without a pixel size")
        code, written, modes_restored = run_on_pty(vornikalo, term, pixels)
        check(code == 0, f"{what}: exit code {code}")
        check(modes_restored, f"{what}: the terminal's modes were not restored")
        start, end = written.find(ENTER), written.rfind(LEAVE)
        check(0 <= start < end, f"{what}: the alternate screen was not entered and left")
        playing = written[start:end]
        check(re.fullmatch(rb"\r\n" + SEED_LINE.pattern + rb"\r\n", written[end + len(LEAVE):]),
              f"{what}: the notice line was not ended and followed by the seed")
        for kind in (SIXEL, KITTY, COLOUR):
            if kind == drawn_with:
                check(playing.count(kind) > 3, f"{what}: the pictures are not drawn with {kind!r}")
            elif kind != COLOUR:
                check(kind not in playing, f"{what}: {kind!r} written to a terminal that lacks it")
        check(b"\n" not in playing, f"{what}: a line feed while the picture plays (it scrolls)")

    # A terminal that cannot move its cursor gets the message instead of escapes.
    code, written, modes_restored = run_on_pty(vornikalo, "dumb", False)
    check(code == 1 and b"vornikalo-capture" in written and ENTER not in written and modes_restored,
          f"TERM=dumb: exit code {code}, output {written[-200:]!r}")

    # A closed terminal ends the demo as a key does, and the modes come back.
    code, written, modes_restored = run_on_pty(vornikalo, "xterm-256color", False, "sighup")
    check(code == 0 and modes_restored
          and re.search(re.escape(LEAVE) + rb"\r\n" + SEED_LINE.pattern + rb"\r\n\Z", written),
          f"after SIGHUP: exit code {code}, modes restored {modes_restored}, ends {written[-20:]!r}")
    code, _, _ = run_on_pty(vornikalo, "xterm-256color", False, "hangup")
    check(code == 0, f"after a hang-up: exit code {code}")


def main():
    cases = {"tmux": test_tmux, "graphics": test_graphics}
    if len(sys.argv) != 3 or sys.argv[2] not in cases:
        sys.exit(__doc__)
    try:
        cases[sys.argv[2]](os.path.abspath(sys.argv[1]))
    except Failure as failure:
        print(f"FAIL: {failure}")
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
