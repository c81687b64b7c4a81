#!/usr/bin/env python3
"""The window's cost as users run it: CPU time of whole runs of the demo under
Xvfb with openbox, for each way of showing the picture, with the floor program
measured beside them in the same run.

    bench/window.py [--build DIR] [--jobs N] [--runs-only | --no-runs | --loops-only]

Builds DIR (default build-bench, -O2 -DNDEBUG as bench/run.sh does) and
measures, each on an Xvfb screen of 1920 x 1080 of its own with openbox:

  - whole runs (551 frames, about 100 s, no key) in a window of 960 x 720 and
    fullscreen at 1920 x 1080, of
      vornikalo                  the program itself, its default path (the
                                 window surface); fullscreen through F11 at once
      surface, gpu               vornikalo_window_play --renderer surface|gpu:
                                 the same frames through vornikalo's window on
                                 the path named (vornikalo cannot be asked for
                                 one yet)
      floor                      vornikalo_window_floor: the same frames put in
                                 SDL's window surface with SDL's nearest-pixel
                                 stretch, the least a program can do
    CPU time of the program (user + system, all threads), its share of one
    core over the run, per frame, and the X server's CPU over the run;
  - five seconds minimised against five seconds seen, for the default path
    and the gpu path (CPU time of all the program's threads);
  - the time from sending a close (Alt+F4, which openbox turns into the
    window manager's close message) to the program's exit, and from a key to
    the exit (the demo's two last frames), median of five;
  - five minutes of vornikalo --loop in its 960 x 720 window, and of the
    XScreenSaver hack (--window-id) in a 960 x 720 window another program
    made (python-xlib, as tests/e2e/screensaver_test.py makes it), beside a
    single whole run of each and the floor's, all at the same time: CPU time
    a second of the program and of the X server (--loops-only: these alone).

Runs take place --jobs at a time (default 4), each on its own server; CPU time
hardly depends on how many run beside it, wall time not at all (the demo paces
itself). Prints the figures as Markdown tables.
"""
import argparse
import concurrent.futures
import os
import platform
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import window_test  # noqa: E402  (the tests' virtual screen and trace)
import screensaver_test  # noqa: E402  (the tests' host window for the hack)

SCREEN = (1920, 1080)
WINDOW = (960, 720)
FRAMES = 551
LOOP_SECONDS = 300
MANAGER = ["openbox", "--sm-disable"]


def build(folder):
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", "vornikalo", "vornikalo_window_play",
                    "vornikalo_window_floor"], check=True, stdout=subprocess.DEVNULL)


def cpu_seconds(pid):
    """CPU time so far of all the process's threads, from the scheduler's own
    nanosecond counts."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return line.split()[1]
    return "?"


def find_window(screen, title, process):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        found = screen.tool("xdotool", "search", "--name", f"^{title}$").split()
        if found:
            return found[0]
        if process.poll() is not None:
            raise RuntimeError(f"{title} exited with {process.returncode} before its window showed")
        time.sleep(0.05)
    raise RuntimeError(f"no window {title!r}")


def whole_run(name, command, title, fullscreen, press_f11):
    with window_test.VirtualScreen(MANAGER, SCREEN) as screen:
        server_before = cpu_seconds(screen.server.pid)
        start = time.monotonic()
        process = subprocess.Popen(command, env=screen.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = find_window(screen, title, process)
        want = SCREEN if fullscreen else WINDOW
        if press_f11:
            screen.tool("xdotool", "key", "--window", window, "F11")
        geometry = window_test.wait_for_geometry(screen, window, want)
        if geometry[2:] != want:
            process.kill()
            raise RuntimeError(f"{name}: the window is {geometry[2:]}, not {want}")
        time.sleep(10)
        threads, resident = status(process.pid, "Threads"), status(process.pid, "VmRSS")
        _, code, usage = os.wait4(process.pid, 0)
        process.returncode = code
        wall = time.monotonic() - start
        server = cpu_seconds(screen.server.pid) - server_before
    cpu = usage.ru_utime + usage.ru_stime
    return {"name": name, "fullscreen": fullscreen, "cpu": cpu, "user": usage.ru_utime,
            "system": usage.ru_stime, "wall": wall, "server": server, "threads": threads,
            "resident_mb": int(resident) / 1024 if resident.isdigit() else 0, "exit": code}


def minimised(name, command):
    """CPU of five seconds seen, then of five seconds minimised."""
    with window_test.VirtualScreen(MANAGER, SCREEN) as screen:
        trace = window_test.Trace(screen)
        env = screen.env()
        env.update(trace.env())
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = find_window(screen, "Vornikalo 99", process)
            time.sleep(3)
            before = cpu_seconds(process.pid)
            time.sleep(5)
            seen = cpu_seconds(process.pid) - before
            screen.tool("xdotool", "windowminimize", window)
            trace.wait_for(lambda lines: "unseen" in lines, "the window noticing it was minimised")
            before = cpu_seconds(process.pid)
            time.sleep(5)
            unseen = cpu_seconds(process.pid) - before
            lines = trace.lines()
            drawn = len(window_test.presents(lines[lines.index("unseen"):]))
        finally:
            process.kill()
            process.wait()
    return {"name": name, "seen": seen, "unseen": unseen, "drawn": drawn}


def time_to_exit(command, keys, tries=5):
    """Seconds from sending the keys (starting xdotool, which takes a few
    milliseconds itself) to the program's exit."""
    times = []
    for _ in range(tries):
        with window_test.VirtualScreen(MANAGER, SCREEN) as screen:
            process = subprocess.Popen(command, env=screen.env(), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            window = find_window(screen, "Vornikalo 99", process)
            screen.tool("xdotool", "windowactivate", window)
            time.sleep(2)
            sent = time.monotonic()
            screen.tool("xdotool", "key", keys)
            process.wait(30)
            times.append(time.monotonic() - sent)
    return statistics.median(times), min(times), max(times)


def seconds_of(name, command, hack, seconds):
    """CPU a second of the program and of the X server over the given seconds
    (None: a whole run, to its own end). A hack draws into a window made
    here, at the window's size, on a screen without a window manager."""
    with window_test.VirtualScreen(None if hack else MANAGER, SCREEN) as screen:
        host = screensaver_test.HostWindow(screen, *WINDOW) if hack else None
        if host is not None:
            command = [*command, "--window-id", hex(host.id)]
        server_before = cpu_seconds(screen.server.pid)
        start = time.monotonic()
        process = subprocess.Popen(command, env=screen.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if seconds is None:
                cpu = cpu_seconds_of_ended(process)
            else:
                time.sleep(seconds)
                cpu = cpu_seconds(process.pid)
            wall = time.monotonic() - start
            server = cpu_seconds(screen.server.pid) - server_before
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            if host is not None:
                host.close()
    return {"name": name, "cpu": cpu, "wall": wall, "server": server}


def cpu_seconds_of_ended(process):
    _, code, usage = os.wait4(process.pid, 0)
    process.returncode = code
    return usage.ru_utime + usage.ru_stime


def machine():
    model = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.partition(":")[2].strip()
                break
    return f"{model}, {os.cpu_count()} cores, {platform.system()} {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--runs-only", action="store_true", help="whole runs only")
    parser.add_argument("--no-runs", action="store_true", help="everything but the whole runs")
    parser.add_argument("--loops-only", action="store_true", help="the five minutes of --loop and the hack alone")
    args = parser.parse_args()
    build(args.build)
    vornikalo = os.path.join(args.build, "vornikalo")
    play = os.path.join(args.build, "vornikalo_window_play")
    floor = os.path.join(args.build, "vornikalo_window_floor")
    print(f"Machine: {machine()}; Xvfb {SCREEN[0]} x {SCREEN[1]} x 24 with openbox\n")

    if args.loops_only:
        print_loops(vornikalo, floor)
        return

    if not args.no_runs:
        runs = []
        for fullscreen in (False, True):
            extra = ["--fullscreen"] if fullscreen else []
            runs += [
                ("vornikalo", [vornikalo], "Vornikalo 99", fullscreen, fullscreen),
                ("surface", [play, "--renderer", "surface", *extra], "Vornikalo 99", fullscreen, False),
                ("gpu", [play, "--renderer", "gpu", *extra], "Vornikalo 99", fullscreen, False),
                ("floor", [floor, *extra], "Vornikalo 99 floor", fullscreen, False),
            ]
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda run: whole_run(*run), runs))
        print("| path | size | CPU s (user + system) | of a core | ms a frame | x floor | X server CPU s "
              "| threads | resident MB | wall s |")
        print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for fullscreen in (False, True):
            group = [r for r in results if r["fullscreen"] == fullscreen]
            floor_cpu = next(r["cpu"] for r in group if r["name"] == "floor")
            size = "1920 x 1080 fullscreen" if fullscreen else "960 x 720"
            for r in group:
                print(f"| {r['name']} | {size} | {r['cpu']:.2f} ({r['user']:.2f} + {r['system']:.2f}) "
                      f"| {100 * r['cpu'] / r['wall']:.2f} % | {1000 * r['cpu'] / FRAMES:.2f} "
                      f"| {r['cpu'] / floor_cpu:.2f} | {r['server']:.2f} | {r['threads']} "
                      f"| {r['resident_mb']:.0f} | {r['wall']:.1f} |")
        print()

    if not args.runs_only:
        print("| path | CPU of 5 s seen | CPU of 5 s minimised | presents while minimised |")
        print("|---|---:|---:|---:|")
        for name, command in (("vornikalo (surface)", [vornikalo]), ("gpu", [play, "--renderer", "gpu"])):
            r = minimised(name, command)
            print(f"| {r['name']} | {1000 * r['seen']:.1f} ms | {1000 * r['unseen']:.1f} ms | {r['drawn']} |")
        print()
        print("| vornikalo, from ... to the exit | median | fastest | slowest |")
        print("|---|---:|---:|---:|")
        for what, keys in (("a close (Alt+F4)", "alt+F4"), ("a key (q)", "q")):
            median, fastest, slowest = time_to_exit([vornikalo], keys)
            print(f"| {what} | {1000 * median:.0f} ms | {1000 * fastest:.0f} ms | {1000 * slowest:.0f} ms |")
        print()
        print_loops(vornikalo, floor)


def print_loops(vornikalo, floor):
    measured = [
        ("vornikalo, one whole run", [vornikalo, "--seed", "1"], False, None),
        ("vornikalo --loop", [vornikalo, "--loop", "--seed", "1"], False, LOOP_SECONDS),
        ("the hack, one whole run's time", [vornikalo, "--seed", "1"], True, 103),
        ("the hack", [vornikalo, "--seed", "1"], True, LOOP_SECONDS),
        ("floor, one whole run", [floor], False, None),
    ]
    with concurrent.futures.ThreadPoolExecutor(len(measured)) as pool:
        results = list(pool.map(lambda m: seconds_of(*m), measured))
    floor_rate = results[-1]["cpu"] / results[-1]["wall"]
    print("| 960 x 720, at the same time | wall s | CPU s | CPU ms a second | x floor | X server CPU ms a second |")
    print("|---|---:|---:|---:|---:|---:|")
    for r in results:
        rate = r["cpu"] / r["wall"]
        print(f"| {r['name']} | {r['wall']:.0f} | {r['cpu']:.2f} | {1000 * rate:.2f} | {rate / floor_rate:.2f} "
              f"| {1000 * r['server'] / r['wall']:.2f} |")


if __name__ == "__main__":
    main()
