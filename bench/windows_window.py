#!/usr/bin/env python3
"""The Windows build's window as a user's run costs it under Wine: whole runs of
vornikalo.exe (551 frames, no key) under Xvfb, one on each path, with the CPU
time of every process of the run.

    bench/windows_window.py [--build DIR] [--renderers auto,gpu]

DIR (default build-windows, made by tools/build-windows.sh) holds
vornikalo.exe. Each run has a Wine prefix of its own under a temporary
folder (made with wineboot before the run starts, so its start-up is not
counted) and an Xvfb screen of its own; runs take place side by side. For
each run it reads /proc for the user + system CPU time of vornikalo.exe, of
Wine's other processes of the prefix (wineserver, winedevice.exe and the
rest, which a Windows machine does not have) and of Xvfb, and gives each as
a share of one core over the run's wall time. Prints a Markdown table.
"""
import argparse
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from window_test import VirtualScreen  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    try:
        fields = open(f"/proc/{pid}/stat").read().rpartition(")")[2].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except OSError:
        return None


def prefix_processes(prefix):
    """{pid: name} of the processes running in the Wine prefix."""
    found = {}
    marker = f"WINEPREFIX={prefix}".encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if marker in open(f"/proc/{pid}/environ", "rb").read().split(b"\0"):
                found[int(pid)] = open(f"/proc/{pid}/comm").read().strip()
        except OSError:
            continue
    return found


def measure(build, renderer):
    with tempfile.TemporaryDirectory() as work:
        prefix = os.path.join(work, "prefix")
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
        subprocess.run(["wineboot", "--init"], env=env, capture_output=True, check=True)
        subprocess.run(["wineserver", "--wait"], env=env, check=True)
        with VirtualScreen() as screen:
            xvfb_before = cpu_seconds(screen.server.pid)
            start = time.monotonic()
            demo = subprocess.Popen(["wine", str(pathlib.Path(build) / "vornikalo.exe"), "--seed", "1",
                                     "--renderer", renderer], env=dict(env, DISPLAY=screen.display),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            last, names = {}, {}
            while demo.poll() is None:
                for pid, name in prefix_processes(prefix).items():
                    seconds = cpu_seconds(pid)
                    if seconds is not None:
                        last[pid], names[pid] = seconds, name
                time.sleep(0.25)
            wall = time.monotonic() - start
            xvfb = cpu_seconds(screen.server.pid) - xvfb_before
        if demo.returncode != 0:
            raise SystemExit(f"vornikalo.exe --renderer {renderer} exited with {demo.returncode}")
        program = sum(s for pid, s in last.items() if names[pid] == "vornikalo.exe")
        wine = {}
        for pid, seconds in last.items():
            if names[pid] != "vornikalo.exe":
                wine[names[pid]] = wine.get(names[pid], 0.0) + seconds
        return renderer, wall, program, wine, xvfb


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-windows")
    parser.add_argument("--renderers", default="auto,gpu")
    options = parser.parse_args()
    renderers = options.renderers.split(",")
    with concurrent.futures.ThreadPoolExecutor(len(renderers)) as pool:
        results = list(pool.map(lambda r: measure(options.build, r), renderers))
    print("| renderer | wall s | vornikalo.exe CPU s | of a core | Wine's processes CPU s (the largest) | Xvfb CPU s | all, of a core |")
    print("|---|---:|---:|---:|---|---:|---:|")
    for renderer, wall, program, wine, xvfb in results:
        largest = max(wine.items(), key=lambda kv: kv[1]) if wine else ("", 0.0)
        total = program + sum(wine.values()) + xvfb
        print(f"| {renderer} | {wall:.1f} | {program:.2f} | {100 * program / wall:.1f} % | "
              f"{sum(wine.values()):.2f} ({largest[0]} {largest[1]:.2f}) | {xvfb:.2f} | {100 * total / wall:.1f} % |")


if __name__ == "__main__":
    main()
