#!/usr/bin/env python3
"""End-to-end checks of vornikalo drawn in a terminal, with no display.

    terminal_test.py VORNIKALO tmux       inside tmux, run by sh -c
    terminal_test.py VORNIKALO shell      inside tmux, run from an interactive shell
    terminal_test.py VORNIKALO graphics   on a pseudo-terminal posing as terminals
                                          with and without pixel graphics
    terminal_test.py VORNIKALO endings    a terminal answering no queries, a dumb one, a hang-up
    terminal_test.py VORNIKALO stall      a terminal that stops reading as the demo ends
    terminal_test.py VORNIKALO relay      over a slow link that reads ahead as sshd

tmux: for each way of ending it (a key, Ctrl+C, SIGTERM) the picture is drawn
in colour at 4:3, follows a resized terminal, and afterwards the terminal is
as it was (the shell's screen with the notice, the cursor shown, line mode
and echo back) and the exit code is 0. Exits 77 (skipped) when tmux is missing.

shell: as a user at a shell prompt tries it (a table of cases, each after a
line printed before the run): keys typed while the demo ends do not reach the
prompt; Ctrl+Z and SIGTSTP stop it with the main screen, the cursor and line
mode back, and `fg` brings the picture back; SIGQUIT, SIGUSR1, SIGPIPE and
SIGALRM end it with the terminal as it was and the signal's exit status; a
TERM of a graphics terminal inside tmux still gives a picture. Every time the
line printed before the run is still on the main screen after it. Exits 77
when tmux or bash is missing.

graphics: sixel for a terminal known to have it, kitty graphics for kitty
(zlib-compressed RGB placed by columns and rows), iTerm2's inline PNG, block
symbols elsewhere or when the terminal does not tell its cell size; pixel
pictures of at most 640 x 400; every frame in synchronized-output marks and
placed by moving the cursor (nothing scrolls); colours as the terminal has
them (NO_COLOR, 16 and 8 colours, none on a vt100) and ASCII without a UTF-8
locale; keys typed at the demo discarded and the terminal's modes as they
were afterwards; SIGHUP and a hung-up terminal end it with exit code 0; a
"dumb" terminal gets the no-display stop. The pseudo-terminal answers status
queries as terminals do (the answers never count as keys); one that answers
none still gets the picture; one that stops reading for 15 s as the demo ends
gets the main screen and the cursor back afterwards, and no escape is cut.

relay: through a link that reads 2 MB ahead and delivers 20 kB/s or 5 kB/s
(terminal_relay.py), a key gives the main screen back at the user's end
within 1.5 s or 3 s, and the demo ends as it does on a fast terminal.
"""
import base64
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
import tempfile
import termios
import time
import zlib

from terminal_relay import ANSWER, QUERY, Relay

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
    """A tmux server of its own with one pane running command (by default
    the demo through SCRIPT)."""

    def __init__(self, name, vornikalo, command=None):
        # The server's socket in a folder of its own (under TMPDIR), removed
        # with it by close().
        self.folder = tempfile.mkdtemp(prefix="vornikalo-tmux-")
        self.socket = os.path.join(self.folder, name)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TMUX", "NO_COLOR")}
        env.update(LANG="C.UTF-8", PS1="$ ")
        self.env = env
        command = command or ["sh", "-c", SCRIPT, "sh", vornikalo]
        self.tmux("new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS), "-s", "demo", "--", *command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args], env=self.env,
                              capture_output=True, text=True, timeout=20, check=True).stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.env, capture_output=True)
        shutil.rmtree(self.folder, ignore_errors=True)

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

    def cursor_and_screen(self):
        """[cursor shown, alternate screen on] as tmux has them: "1"/"0"."""
        return self.tmux("display", "-p", "-t", "demo", "#{cursor_flag} #{alternate_on}").split()

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "demo", *keys)

    def lines(self):
        return [line.rstrip() for line in self.screen().splitlines()]

    def full_picture(self):
        rows = self.picture_rows()
        return rows if len(rows) >= expected_rows(COLUMNS, ROWS) - 1 else None


def expected_rows(columns, rows):
    """Picture rows at 4:3 with cells twice as tall as wide."""
    return min(rows, round(columns * 3 / 8))


def run_case(vornikalo, name, end):
    session = Session(name, vornikalo)
    try:
        rows = session.wait_until(session.full_picture, f"{name}: no coloured picture filled the terminal")
        check(session.cursor_and_screen() == ["0", "1"],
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
        state = session.cursor_and_screen()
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


BEFORE_LINE = "printed-before-the-demo"
# The terminal's modes, and the exit code kept in $status, each on a line of its own.
MODES = 'echo "MODES=$(stty -a | tr " ;" "\\n\\n" | grep -E "^-?(icanon|echo|isig)$" | tr "\\n" " ")"'
REPORT = MODES + '; echo "EXIT=$status"'


class ShellSession(Session):
    """An interactive bash with job control in tmux, where a line has been
    printed and the demo started as a user starts it, with environment."""

    def __init__(self, name, vornikalo, environment=""):
        super().__init__(name, vornikalo, ["bash", "--norc", "--noprofile", "-i"])
        try:
            self.start(name, vornikalo, environment)
        except BaseException:
            self.close()
            raise

    def start(self, name, vornikalo, environment):
        self.name = name
        self.wait_until(lambda: self.prompt() == "$", f"{name}: no shell prompt")
        self.keys(f"echo {BEFORE_LINE}", "Enter")
        self.wait_until(lambda: self.prompt() == "$", f"{name}: the shell did not print the line")
        self.keys(f"{environment} {vornikalo}".strip(), "Enter")
        self.wait_until(self.full_picture, f"{name}: no coloured picture filled the terminal")
        check(self.cursor_and_screen() == ["0", "1"],
              f"{name}: while the picture plays the cursor should be hidden on the alternate screen")

    def prompt(self):
        """The last line that holds anything, when the main screen shows."""
        if self.cursor_and_screen()[1] != "0":
            return None
        lines = [line for line in self.lines() if line]
        return lines[-1] if lines else ""

    def line_starting(self, start):
        """The last line that starts so (not the command that prints it)."""
        return next((line for line in reversed(self.lines()) if line.startswith(start)), None)

    def wait_for_prompt(self, what):
        return self.wait_until(lambda: (self.prompt() or "").startswith("$"), f"{self.name}: {what}")

    def check_given_back(self, exit_code):
        """The main screen with the line from before, the cursor shown, line
        mode, and the demo's exit code."""
        self.wait_for_prompt("the shell did not get the terminal back")
        check(BEFORE_LINE in self.lines(), f"{self.name}: the line printed before the run is gone:\n{self.screen()}")
        check(self.cursor_and_screen() == ["1", "0"], f"{self.name}: the cursor is not shown on the main screen")
        self.keys("status=$?; " + REPORT, "Enter")
        self.wait_until(lambda: self.line_starting("EXIT="), f"{self.name}: no report")
        lines = list(reversed(self.lines()))
        modes = next(line for line in lines if line.startswith("MODES=")).removeprefix("MODES=").split()
        check(sorted(modes) == ["echo", "icanon", "isig"], f"{self.name}: terminal modes left as {modes}")
        status = next(line for line in lines if line.startswith("EXIT="))
        check(status == f"EXIT={exit_code}", f"{self.name}: {status}, not EXIT={exit_code}")


def process_state(pid):
    """The state letter of the process (T: stopped), or "gone"."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return "gone"


def case_typed_ahead(session):
    # The key that ends it and keys typed after it, while the last frames play.
    session.keys("q", "xyz")
    session.wait_for_prompt("the demo did not end after a key")
    session.keys("typed")
    session.wait_until(lambda: session.prompt() == "$ typed",
                       f"typed-ahead: the prompt holds {session.prompt()!r}, not only what was typed afterwards")
    session.keys("C-u")
    session.check_given_back(0)


def case_suspended(stop):
    def run(session):
        pid = session.demo_pid()
        stop(session, pid)
        session.wait_until(lambda: process_state(pid) == "T", f"{session.name}: the demo did not stop")
        session.wait_until(lambda: "Stopped" in session.screen(), f"{session.name}: the shell did not see it stop")
        session.wait_for_prompt("no prompt after the stop")
        check(BEFORE_LINE in session.lines(), f"{session.name}: the main screen is not back:\n{session.screen()}")
        check(session.cursor_and_screen() == ["1", "0"], f"{session.name}: the cursor is not shown on the main screen")
        session.keys(MODES, "Enter")
        modes = session.wait_until(lambda: session.line_starting("MODES="),
                                   f"{session.name}: no modes shown").removeprefix("MODES=").split()
        check(sorted(modes) == ["echo", "icanon", "isig"], f"{session.name}: stopped with the modes {modes}")
        session.keys("fg", "Enter")
        session.wait_until(lambda: session.cursor_and_screen() == ["0", "1"] and session.full_picture(),
                           f"{session.name}: fg did not bring the picture back")
        check(process_state(pid) in ("R", "S"), f"{session.name}: the demo is {process_state(pid)} after fg")
        session.keys("q")
        session.check_given_back(0)
    return run


def case_ending_signal(signal_number):
    def run(session):
        os.kill(session.demo_pid(), signal_number)
        session.check_given_back(128 + signal_number)
    return run


def case_key(session):
    session.keys("q")
    session.check_given_back(0)


def test_shell(vornikalo):
    if shutil.which("tmux") is None or shutil.which("bash") is None:
        print("skipped: tmux or bash is missing")
        sys.exit(SKIP)
    cases = [  # name, environment of the run, what is done to the running demo
        ("typed-ahead", "", case_typed_ahead),
        ("ctrl-z", "", case_suspended(lambda session, pid: session.keys("C-z"))),
        ("sigtstp", "", case_suspended(lambda session, pid: os.kill(pid, signal.SIGTSTP))),
        ("sigquit", "", case_ending_signal(signal.SIGQUIT)),
        ("sigusr1", "", case_ending_signal(signal.SIGUSR1)),
        ("sigpipe", "", case_ending_signal(signal.SIGPIPE)),
        ("sigalrm", "", case_ending_signal(signal.SIGALRM)),
        # Graphics terminals' names inside tmux, which passes no pixels through.
        ("kitty-in-tmux", "TERM=xterm-kitty", case_key),
        ("sixel-in-tmux", "TERM=foot", case_key),
        ("iterm-in-tmux", "TERM_PROGRAM=iTerm.app", case_key),
    ]
    for name, environment, run in cases:
        session = ShellSession(name, vornikalo, environment)
        try:
            run(session)
        finally:
            session.close()
    test_passthrough(vornikalo)


def test_passthrough(vornikalo):
    """kitty graphics asked for inside tmux: through its passthrough where
    allow-passthrough is on (the pane's title untouched, as tmux would take
    a bare kitty escape for it), refused with a line saying so where off."""
    command = ["sh", "-c", '"$0" --terminal --graphics kitty --seed 1; echo "EXIT=$?"; exec sleep 60', vornikalo]
    for allowed in ("off", "on"):
        name = f"kitty-passthrough-{allowed}"
        session = Session(name, vornikalo, command=["sh", "-c", "sleep 1; exec \"$@\"", "sh", *command])
        try:
            session.tmux("set", "-g", "allow-passthrough", allowed)
            title = session.tmux("display", "-p", "-t", "demo", "#{pane_title}")
            if allowed == "off":
                text = session.wait_until(lambda: "EXIT=" in session.screen() and session.screen(joined=True),
                                          f"{name}: vornikalo did not refuse")
                check("EXIT=1" in text and "allow-passthrough" in text,
                      f"{name}: no clear refusal:\n{text}")
            else:
                session.wait_until(lambda: session.cursor_and_screen() == ["0", "1"], f"{name}: no alternate screen")
                time.sleep(2)
                session.keys("q")
                text = session.wait_until(lambda: "EXIT=" in session.screen() and session.screen(joined=True),
                                          f"{name}: vornikalo did not end")
                check("EXIT=0" in text, f"{name}: {text}")
            after = session.tmux("display", "-p", "-t", "demo", "#{pane_title}")
            check(after == title, f"{name}: the pane's title became {after[:80]!r}")
        finally:
            session.close()


ENTER = b"\x1b[?1049h"
LEAVE = b"\x1b[?25h\x1b[?1049l"
SIXEL = b"\x1bP"
KITTY = b"\x1b_Ga=T"
ITERM = b"\x1b]1337;File=inline=1;"
COLOUR = b"\x1b[38;"
# Named on standard error once the terminal is back in text mode.
SEED_LINE = re.compile(rb"vornikalo: this run's seed was (\d+) \(vornikalo --seed \1 replays it\)")
BEGIN_FRAME = b"\x1b[?2026h"
END_FRAME = b"\x1b[?2026l"


class PtyRun:
    """One run of the demo on a pseudo-terminal: code (exit code), written
    (every byte), modes_restored (None after a hang-up) and input_left (bytes
    still waiting to be read on the terminal afterwards)."""

    def __init__(self, code, written, modes_restored, input_left):
        self.code, self.written, self.modes_restored, self.input_left = code, written, modes_restored, input_left

    def playing(self):
        """What was written while the picture was shown."""
        start, end = self.written.find(ENTER), self.written.rfind(LEAVE)
        return self.written[start:end] if 0 <= start < end else None


STALL = 15  # seconds the stalled terminal reads nothing after the key


def start_on_pty(vornikalo, columns, rows, pixels, term, environment=None, arguments=()):
    """The demo on a new pseudo-terminal of columns x rows cells (of 10 x 20
    pixels when pixels is true), with TERM and a UTF-8 locale and nothing
    else of a terminal's or a display's: (demo, master, child end)."""
    master, child_end = pty.openpty()
    fcntl.ioctl(child_end, termios.TIOCSWINSZ,
                struct.pack("HHHH", rows, columns, columns * 10 if pixels else 0, rows * 20 if pixels else 0))
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TMUX", "COLORTERM", "NO_COLOR",
                        "TERM_PROGRAM", "LC_TERMINAL", "VTE_VERSION", "KITTY_WINDOW_ID", "LC_ALL", "LC_CTYPE")}
    env.update(TERM=term, LANG="C.UTF-8")
    env.update(environment or {})
    # The terminal's modes as the shell leaves them, read before the demo can change them.
    modes_before = termios.tcgetattr(child_end)
    demo = subprocess.Popen([vornikalo, *arguments], stdin=child_end, stdout=child_end, stderr=child_end,
                            env=env, start_new_session=True)
    demo.modes_before = modes_before
    return demo, master, child_end


def stop_on_pty(demo, master, child_end):
    """The demo killed if it still runs, and its pseudo-terminal closed
    (master only where it is still open)."""
    if demo.poll() is None:
        demo.kill()
    demo.wait()
    if master >= 0:
        os.close(master)
    os.close(child_end)


def run_on_pty(vornikalo, term, pixels, end="key", environment=None, stall=False, answers=True, arguments=()):
    """Runs the demo on a pseudo-terminal of 80 x 24 cells (of 10 x 20 pixels when
    pixels is true) for two seconds, then ends it: end is "key" (a key press,
    and keys typed after it), "sighup" (the signal of a closed terminal) or
    "hangup" (the terminal's other side closes). With answers, the terminal
    answers status queries as it reads them. With stall, the terminal reads
    nothing from the first second on until STALL seconds after the key."""
    demo, master, child_end = start_on_pty(vornikalo, 80, 24, pixels, term, environment, arguments)
    modes_before = demo.modes_before
    key_at = 2
    written, started, ended = b"", time.monotonic(), False
    try:
        while True:
            ready = []
            elapsed = time.monotonic() - started
            stalled = stall and 1 <= elapsed < key_at + STALL
            if master >= 0 and not stalled:
                ready, _, _ = select.select([master], [], [], 0.1)
            else:
                time.sleep(0.1)
            if ready:
                try:
                    chunk = os.read(master, 1 << 16)
                except OSError:
                    chunk = b""
                if answers and master >= 0:
                    for _ in range((written[-len(QUERY) + 1:] + chunk).count(QUERY)):
                        os.write(master, ANSWER)
                written += chunk
            if not ended and elapsed > key_at:
                ended = True
                # Until the key, no answer was taken for one.
                check(demo.poll() is None, f"{term}: vornikalo ended before the key, exit code {demo.returncode}")
                if end == "key":
                    os.write(master, b"q")
                    os.write(master, b"typed ahead")
                elif end == "sighup":
                    demo.send_signal(signal.SIGHUP)
                else:
                    os.close(master)
                    master = -1
            if demo.poll() is not None and not ready and not stalled:
                break
            check(elapsed < key_at + STALL + 15, f"{term}: vornikalo did not end after {end}" +
                  (" while its terminal read nothing" if stalled else ""))
        # A hung-up terminal has no modes left to look at.
        modes_after = termios.tcgetattr(child_end) if master >= 0 else None
        left = struct.unpack("i", fcntl.ioctl(child_end, termios.FIONREAD, b"\0" * 4))[0] if master >= 0 else 0
    finally:
        stop_on_pty(demo, master, child_end)
    return PtyRun(demo.returncode, written, None if modes_after is None else modes_before == modes_after, left)


def escapes(playing, final):
    """The parameters of every CSI escape that ends in final."""
    return re.findall(rb"\x1b\[([0-9;?]*)" + re.escape(final), playing)


def cut_escape(written):
    """Where an escape sequence is cut short (by CAN, another escape, or the
    end of the output), else None; tmux's passthrough doubles the ESCs inside."""
    state, start = "text", 0
    for i, byte in enumerate(written):
        if state == "text":
            if byte == 0x1b:
                state, start = "escape", i
            elif byte == 0x18:
                return i
        elif state == "escape":
            if byte == ord("["):
                state = "control"
            elif byte in b"P_]^X":
                state = "string"
            elif byte < 0x20:
                return start
            elif not 0x20 <= byte <= 0x2f:
                state = "text"
        elif state == "control":
            if byte < 0x20:
                return start
            if 0x40 <= byte <= 0x7e:
                state = "text"
        elif state == "string":
            if byte == 0x1b:
                state = "string-escape"
            elif byte == 0x07:
                state = "text"
            elif byte == 0x18:
                return start
        else:
            state = "text" if byte == ord("\\") else "string"
    return None if state == "text" else start


def kitty_images(playing):
    """Every kitty image: its keys of the first escape and its decoded pixels.
    The last may have been cut short by the end (its last piece empty, the
    rest never sent): it is left out."""
    images, keys, data = [], None, b""
    pieces = re.findall(rb"\x1b_G([^;\x1b]*);([^\x1b]*)\x1b\\", playing)
    for number, (control, payload) in enumerate(pieces):
        fields = dict(field.split(b"=", 1) for field in control.split(b","))
        if keys is None:
            keys, data = fields, b""
        data += payload
        if fields.get(b"m") == b"0":
            raw = base64.b64decode(data)
            cut = number == len(pieces) - 1 and control == b"m=0" and not payload
            try:
                images.append((keys, zlib.decompress(raw) if keys.get(b"o") == b"z" else raw))
            except zlib.error:
                check(cut, f"a kitty image that does not decompress: {keys}")
            keys = None
    return images


def sixel_sizes(playing):
    """The raster size ("Pan;Pad;Ph;Pv) of every sixel picture."""
    return [(int(w), int(h)) for w, h in re.findall(rb'\x1bP[0-9;]*q"\d+;\d+;(\d+);(\d+)', playing)]


def iterm_images(playing):
    """Every iTerm2 inline image: its arguments and its file."""
    return [(dict(field.split(b"=", 1) for field in arguments.split(b";")), base64.b64decode(data))
            for arguments, data in re.findall(rb"\x1b\]1337;File=([^:]*):([^\a]*)\a", playing)]


def colour_parameters(playing):
    """Every parameter of the select-graphic-rendition escapes, as numbers."""
    return {int(part) for parameters in escapes(playing, b"m") for part in parameters.split(b";") if part}


def check_kitty(what, playing):
    images = kitty_images(playing)
    check(len(images) > 3, f"{what}: {len(images)} kitty images")
    for keys, pixels in images:
        width, height = int(keys[b"s"]), int(keys[b"v"])
        check(keys.get(b"f") == b"24" and keys.get(b"o") == b"z", f"{what}: not zlib-compressed RGB: {keys}")
        check(width <= 640 and height <= 400 and len(pixels) == width * height * 3,
              f"{what}: a {width} x {height} image of {len(pixels)} bytes")
        check(b"c" in keys and b"r" in keys and keys.get(b"q") == b"2", f"{what}: not placed by cells, or answered")


def check_sixel(what, playing):
    sizes = sixel_sizes(playing)
    check(len(sizes) > 3 and all(w <= 640 and h <= 400 for w, h in sizes), f"{what}: sixel sizes {sizes[:3]}")


def check_iterm(what, playing):
    images = iterm_images(playing)
    check(len(images) > 3, f"{what}: {len(images)} iTerm2 images")
    for arguments, picture in images:
        check(picture.startswith(b"\x89PNG\r\n\x1a\n") and int(arguments[b"size"]) == len(picture),
              f"{what}: not a PNG of the size given")
        width, height = struct.unpack(">II", picture[16:24])
        check(width <= 640 and height <= 400 and b"width" in arguments and b"height" in arguments,
              f"{what}: a {width} x {height} picture, arguments {arguments}")


def only_colours(allowed):
    def check_colours(what, playing):
        found = colour_parameters(playing)
        check(found <= allowed, f"{what}: colour parameters {sorted(found - allowed)[:10]} beyond {sorted(allowed)[:10]}")
    return check_colours


SIXTEEN = {0, 39, 49, *range(30, 38), *range(40, 48), *range(90, 98), *range(100, 108)}
EIGHT = {0, 39, 49, *range(30, 38), *range(40, 48)}


def ascii_only(what, playing):
    check(max(playing) < 0x80, f"{what}: bytes beyond ASCII without a UTF-8 locale")
    symbols = set(re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", playing)) - set(b" \x18")
    check(len(symbols) > 5, f"{what}: the picture is drawn with the characters {bytes(sorted(symbols))!r} only")


# The block symbols that Debian's usual console fonts (Lat15-Fixed16,
# Lat15-Terminus16, Lat2-Terminus16, Uni2-VGA16, Uni3-Terminus16) all hold.
CONSOLE_SYMBOLS = set("\u2588\u2591\u2592")


def console_symbols(what, playing):
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", playing).decode()
    beyond = {c for c in text if ord(c) >= 0x80} - CONSOLE_SYMBOLS
    check(not beyond, f"{what}: symbols the console's fonts lack: {''.join(sorted(beyond))}")
    check(set(text) & CONSOLE_SYMBOLS, f"{what}: no block symbols at all")


def test_graphics(vornikalo):
    kinds = (SIXEL, KITTY, ITERM, COLOUR)
    cases = [  # TERM, more environment, the terminal tells its pixel size, drawn with, a check of what is drawn
        ("foot", {}, True, SIXEL, check_sixel),
        ("xterm-kitty", {}, True, KITTY, check_kitty),
        # kitty scales the picture to the cells itself.
        ("xterm-kitty", {}, False, KITTY, check_kitty),
        ("xterm-256color", {"TERM_PROGRAM": "iTerm.app"}, True, ITERM, check_iterm),
        ("xterm-256color", {}, True, COLOUR, None),
        ("foot", {}, False, COLOUR, None),
        ("xterm-256color", {"NO_COLOR": "1"}, False, None, only_colours({0})),
        ("xterm-kitty", {"NO_COLOR": "1"}, True, None, only_colours({0})),
        ("vt100", {}, False, None, only_colours({0})),
        ("xterm-16color", {}, False, None, only_colours(SIXTEEN)),
        ("xterm-8color", {}, False, None, only_colours(EIGHT)),
        ("xterm-256color", {"LANG": "C"}, False, COLOUR, ascii_only),
        ("linux", {}, False, None, console_symbols),
    ]
    for term, environment, pixels, drawn_with, check_drawing in cases:
        what = f"TERM={term} {environment}" + ("" if pixels else " without a pixel size")
        run = run_on_pty(vornikalo, term, pixels, environment=environment)
        check(run.code == 0, f"{what}: exit code {run.code}")
        check(run.modes_restored, f"{what}: the terminal's modes were not restored")
        check(run.input_left == 0, f"{what}: {run.input_left} bytes typed at the demo left for the shell")
        playing = run.playing()
        check(playing is not None, f"{what}: the alternate screen was not entered and left")
        check(re.fullmatch(rb"\r\n" + SEED_LINE.pattern + rb"\r\n", run.written[run.written.rfind(LEAVE) + len(LEAVE):]),
              f"{what}: the notice line was not ended and followed by the seed")
        for kind in kinds:
            if kind == drawn_with:
                check(playing.count(kind) > 3, f"{what}: the pictures are not drawn with {kind!r}")
            elif kind != COLOUR:
                check(kind not in playing, f"{what}: {kind!r} written to a terminal that lacks it")
        # Every frame whole between its synchronized-output marks, which the leaving ends.
        frames = re.findall(re.escape(BEGIN_FRAME) + b"(.*?)" + re.escape(END_FRAME), playing, re.S)
        check(len(frames) > 3 and all(frames) and playing.count(BEGIN_FRAME) == len(frames),
              f"{what}: {len(frames)} frames in synchronized-output marks of {playing.count(BEGIN_FRAME)}")
        check(b"\n" not in playing, f"{what}: a line feed while the picture plays (it scrolls)")
        cut = cut_escape(run.written)
        check(cut is None, f"{what}: an escape cut short at {cut}: {run.written[cut or 0:(cut or 0) + 40]!r}")
        # The synchronized-output marks only around frames.
        check(run.written.count(END_FRAME) == run.written.count(BEGIN_FRAME),
              f"{what}: {run.written.count(END_FRAME)} ends of frames for {run.written.count(BEGIN_FRAME)} frames")
        if check_drawing:
            check_drawing(what, playing)

    # --size: the picture within the cells asked for, 4:3, centred: 40 x 15 of 80 x 24.
    for size in ("40x15", "63%"):
        run = run_on_pty(vornikalo, "xterm-256color", False, arguments=("--size", size))
        moves = [[int(n) for n in move.split(b";")] for move in escapes(run.playing() or b"", b"H") if b";" in move]
        rows, columns = {row for row, _ in moves}, {column for _, column in moves}
        check(run.code == 0 and moves and min(rows) >= 5 and max(rows) <= 19 and min(columns) >= 21
              and max(columns) <= 60 and max(rows) - min(rows) >= 12 and max(columns) - min(columns) >= 30,
              f"--size {size}: exit code {run.code}, rows {min(rows, default=0)} .. {max(rows, default=0)}, "
              f"columns {min(columns, default=0)} .. {max(columns, default=0)}, not within 5 .. 19 and 21 .. 60")



def test_endings(vornikalo):
    # A terminal that answers no status query still gets frames as it reads them.
    run = run_on_pty(vornikalo, "xterm-256color", False, answers=False)
    check(run.code == 0 and run.playing() is not None and run.playing().count(BEGIN_FRAME) > 3,
          f"a terminal that answers no queries: exit code {run.code}, "
          f"{(run.playing() or b'').count(BEGIN_FRAME)} frames")

    # A terminal that cannot move its cursor gets the message instead of escapes.
    run = run_on_pty(vornikalo, "dumb", False)
    check(run.code == 1 and b"vornikalo-capture" in run.written and ENTER not in run.written and run.modes_restored,
          f"TERM=dumb: exit code {run.code}, output {run.written[-200:]!r}")

    # A closed terminal ends the demo as a key does, and the modes come back.
    run = run_on_pty(vornikalo, "xterm-256color", False, "sighup")
    check(run.code == 0 and run.modes_restored
          and re.search(re.escape(LEAVE) + rb"\r\n" + SEED_LINE.pattern + rb"\r\n\Z", run.written),
          f"after SIGHUP: exit code {run.code}, modes restored {run.modes_restored}, ends {run.written[-20:]!r}")
    run = run_on_pty(vornikalo, "xterm-256color", False, "hangup")
    check(run.code == 0, f"after a hang-up: exit code {run.code}")


def test_stall(vornikalo):
    # A terminal that stops reading as the demo ends, for 15 s: the demo does
    # not wait on its output, so a key still ends it; once the terminal reads
    # again it gets the main screen and the cursor back, every escape whole.
    for answers in (True, False):
        what = "a terminal that stopped reading" + ("" if answers else ", answering no queries")
        run = run_on_pty(vornikalo, "xterm-256color", False, stall=True, answers=answers)
        check(run.code == 0 and run.modes_restored
              and re.search(re.escape(LEAVE) + rb"\r\n" + SEED_LINE.pattern + rb"\r\n\Z", run.written),
              f"{what}: exit code {run.code}, modes restored {run.modes_restored}, ends {run.written[-20:]!r}")
        cut = cut_escape(run.written)
        check(cut is None, f"{what}: an escape cut short at {cut}: {run.written[cut or 0:(cut or 0) + 40]!r}")
        check(run.input_left == 0, f"{what}: {run.input_left} bytes left for the shell")


def test_relay(vornikalo):
    columns, rows, key_at = 80, 24, 8
    for rate, limit in ((20000, 1.5), (5000, 3.0)):
        what = f"{rate // 1000} kB/s with 2 MB read ahead"
        # One snowfall, so that the frame in flight at the key is the same from run to run.
        demo, master, child_end = start_on_pty(vornikalo, columns, rows, False, "xterm-256color",
                                               {"COLORTERM": "truecolor"}, ("--seed", "1"))
        relay = Relay(master, rate)
        try:
            relay.run_for(key_at)
            check(demo.poll() is None, f"{what}: vornikalo ended before the key (exit code {demo.returncode})")
            frames = relay.shown.count(BEGIN_FRAME)
            check(frames > 3, f"{what}: {frames} frames reached the user in {key_at} s")
            key = time.monotonic()
            relay.key(b"q")
            check(relay.run_until(lambda: demo.poll() is not None, 30), f"{what}: vornikalo did not end")
            ended = time.monotonic()
            relay.run_until(lambda: relay.first_shown_after(LEAVE, key) is not None, 30)
            back = relay.first_shown_after(LEAVE, key)
            check(back is not None, f"{what}: the main screen never came back")
            print(f"{what}: a key gave the main screen back at the user's end {back - key:.2f} s later; "
                  f"the program ended {ended - key:.2f} s after the key")
            check(back - key <= limit, f"{what}: the main screen came back {back - key:.2f} s after the key, "
                                       f"more than {limit} s")
            check(demo.returncode == 0, f"{what}: exit code {demo.returncode}")
            cut = cut_escape(bytes(relay.shown))
            check(cut is None, f"{what}: an escape cut short at {cut}")
            left = struct.unpack("i", fcntl.ioctl(child_end, termios.FIONREAD, b"\0" * 4))[0]
            check(left == 0, f"{what}: {left} bytes (answers?) left for the shell")
        finally:
            stop_on_pty(demo, master, child_end)


def main():
    cases = {"tmux": test_tmux, "shell": test_shell, "graphics": test_graphics, "endings": test_endings,
             "stall": test_stall, "relay": test_relay}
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
