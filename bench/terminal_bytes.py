#!/usr/bin/env python3
"""Whole runs of vornikalo in a terminal, as over a link of a given speed.

    bench/terminal_bytes.py VORNIKALO [--columns 200] [--rows 60] [--cell WxH]
                                      [--rate 1000000] [--ssh] [--key-at 20] [--term xterm-256color]

Runs the real program on a pseudo-terminal of the given size (with --cell,
cells of W x H pixels; by default it tells no pixel size), with TERM as
given and COLORTERM=truecolor (block symbols in 24-bit colour unless TERM
names a graphics terminal), twice at the same time: once read as fast as
it writes (the floor: the demo's own length) and once read at --rate bytes a
second, as a slow link would take it (with --ssh, through a relay that reads
2 MB ahead as sshd does and delivers at the rate, tests/e2e/terminal_relay.py).
The terminal answers status queries. For each: how long the whole run took,
the program's CPU time (user and system, all threads), the bytes and frames
that reached the terminal and the bytes per frame (each frame is counted
between its synchronized-output marks). Then a third run at the slow rate
gets a key --key-at seconds in: how long from the key until the program has
ended, and until the main screen is back at the terminal.

The frames are the demo's in real time, with its own random snowfall; the
per-frame figures of the seed-1 run under virtual time come from
vornikalo_terminal_bytes.
"""
import argparse
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from terminal_relay import ANSWER, QUERY, Relay  # noqa: E402

BEGIN_FRAME = b"\x1b[?2026h"
LEAVE = b"\x1b[?25h\x1b[?1049l"


def run(vornikalo, columns, rows, cell, rate, term, key_at=None, ssh=False):
    """One run read at rate bytes a second (0: as fast as it comes), by a
    terminal that answers status queries; with ssh, through the relay that
    reads 2 MB ahead as sshd does and delivers at the rate. Returns (seconds,
    everything that reached the terminal, seconds from the key to the end of
    the program, seconds from the key to the main screen back at the
    terminal, the program's CPU seconds, user and system, all threads)."""
    master, child_end = pty.openpty()
    fcntl.ioctl(child_end, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, columns * cell[0], rows * cell[1]))
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "NO_COLOR", "TERM_PROGRAM", "LC_ALL", "LC_CTYPE")}
    env.update(TERM=term, COLORTERM="truecolor", LANG="C.UTF-8")
    started = time.monotonic()
    demo = subprocess.Popen([vornikalo], stdin=child_end, stdout=child_end, stderr=child_end, env=env,
                            start_new_session=True)
    relay = Relay(master, rate) if ssh else None
    written = relay.shown if ssh else bytearray()
    key_sent = None
    budget, last = 0.0, started
    status = cpu = None
    try:
        while True:
            now = time.monotonic()
            if key_at is not None and key_sent is None and now - started >= key_at:
                if ssh:
                    relay.key(b"q")
                else:
                    os.write(master, b"q")
                key_sent = now
            ready = []
            if ssh:
                relay.step(0.02)
            else:
                want = 1 << 16
                if rate:
                    budget = min(budget + (now - last) * rate, 1 << 16)
                    last = now
                    want = int(budget)
                    if want < 1:
                        time.sleep(max(0.0005, (1 - budget) / rate))
                        continue
                ready, _, _ = select.select([master], [], [], 0.05)
                if ready:
                    try:
                        chunk = os.read(master, want)
                    except OSError:
                        chunk = b""
                    for _ in range((written[-len(QUERY) + 1:] + chunk).count(QUERY)):
                        os.write(master, ANSWER)
                    written += chunk
                    budget -= len(chunk)
            if status is None:
                pid, status, usage = os.wait4(demo.pid, os.WNOHANG)
                if pid == 0:
                    status = None
                else:
                    cpu = usage.ru_utime + usage.ru_stime
                    demo.returncode = status
                    ended = time.monotonic()
            if status is not None and not ready and (not ssh or not relay.queued):
                break
    finally:
        if status is None:
            demo.kill()
            demo.wait()
            ended = time.monotonic()
        os.close(master)
        os.close(child_end)
    back = None
    if key_sent is not None:
        shown = relay.first_shown_after(LEAVE, key_sent) if ssh else ended
        back = None if shown is None else shown - key_sent
    return ended - started, bytes(written), None if key_sent is None else ended - key_sent, back, cpu


def describe(name, seconds, cpu, written):
    frames = written.split(BEGIN_FRAME)[1:]
    sizes = sorted(len(frame) + len(BEGIN_FRAME) for frame in frames)
    if not sizes:
        return f"| {name} | {seconds:.1f} s | {cpu:.2f} s | {len(written) / 1e6:.2f} MB | 0 | - | - | - |"
    ninety = sizes[min(len(sizes) - 1, int(0.9 * (len(sizes) - 1) + 0.5))]
    return (f"| {name} | {seconds:.1f} s | {cpu:.2f} s | {len(written) / 1e6:.2f} MB | {len(sizes)} | "
            f"{statistics.median(sizes) / 1000:.1f} KB | {ninety / 1000:.1f} KB | {sizes[-1] / 1000:.1f} KB |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("vornikalo")
    parser.add_argument("--columns", type=int, default=200)
    parser.add_argument("--rows", type=int, default=60)
    parser.add_argument("--cell", default="0x0", help="a cell's size in pixels, WxH (0x0: not told)")
    parser.add_argument("--rate", type=int, default=1_000_000, help="bytes a second of the slow link")
    parser.add_argument("--ssh", action="store_true", help="the slow link reads ahead 2 MB as sshd does")
    parser.add_argument("--key-at", type=float, default=20)
    parser.add_argument("--term", default="xterm-256color")
    arguments = parser.parse_args()
    vornikalo = os.path.abspath(arguments.vornikalo)
    cell = tuple(int(n) for n in arguments.cell.split("x"))

    results = {}

    def whole(name, rate, ssh):
        results[name] = run(vornikalo, arguments.columns, arguments.rows, cell, rate, arguments.term, ssh=ssh)

    names = ("unthrottled", f"{arguments.rate / 1e3:g} kB/s" + (", 2 MB read ahead" if arguments.ssh else ""))
    threads = [threading.Thread(target=whole, args=(names[0], 0, False)),
               threading.Thread(target=whole, args=(names[1], arguments.rate, arguments.ssh))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    print(f"{arguments.columns} x {arguments.rows} cells of {arguments.cell} pixels, TERM={arguments.term}, "
          "COLORTERM=truecolor\n")
    print("| read | whole run | CPU | written | frames | median | 90 % | largest |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for name in names:
        seconds, written, _, _, cpu = results[name]
        print(describe(name, seconds, cpu, written))
        if LEAVE not in written[written.rfind(BEGIN_FRAME):]:
            print(f"  ({name}: the terminal was not given back last)")
    print(f"\nthe slow run lasted {results[names[1]][0] - results[names[0]][0]:+.1f} s against the unthrottled one")

    seconds, written, after_key, back, _ = run(vornikalo, arguments.columns, arguments.rows, cell, arguments.rate,
                                               arguments.term, key_at=arguments.key_at, ssh=arguments.ssh)
    print(f"a key {arguments.key_at:g} s into a run at {names[1]}: the program ended {after_key:.2f} s later, "
          + ("the main screen never came back" if back is None else f"the main screen was back {back:.2f} s later")
          + ("" if LEAVE in written[written.rfind(BEGIN_FRAME):] else " (the terminal was not given back last)"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
