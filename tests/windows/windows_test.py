#!/usr/bin/env python3
"""Whole runs of the Windows build under Wine.

    windows_test.py --case CASE --build BUILD [--linux-build DIR] --wine WINE
                    --wine-prefix PREFIX --data DATA --assets ZIZIDO --stand-in FFMPEG_EXE

    capture   vornikalo-capture.exe's records byte for byte as the Linux build's:
              --crc for seeds 1, 2, 2^64-1 and 7 with a key at 300 (LF line ends),
              --gif -, PNG pictures; a missing asset file named with Windows paths
    video     --video with a stand-in ffmpeg.exe on PATH: the arguments it got,
              its file renamed into place, its failure and its absence reported
    window    vornikalo.exe under Xvfb: its window opens, shows the capture tool's
              frames (VORNIKALO_FRAME_LOG), ends on a key with exit 0, and at once
              on a close (needs openbox); --help reaches its standard output
    screensaver vornikalo.scr under Xvfb: /p HWND and /P:HWND into a parent
              window made by a test program, which sees its child window and
              the screensaver ending with exit 0 once the parent is gone; /s
              full screen ending on a key and on a move of the pointer; a bad
              switch refused (/c's message box would wait for a click: untested)
    package   the zip holds the programs, asset, licences and README; the NSIS
              installer, run silently, installs them into the 64-bit Program
              Files, and the installed capture tool gives the same checksums

Without a Linux build only the recorded checksums in tests/data are compared
with. Exits 77 (skipped) when Wine, for the window Xvfb, xdotool or openbox,
or for the packages the packages themselves are missing.
"""
import argparse
import os
import pathlib
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
from window_test import Failure, VirtualScreen, check  # noqa: E402

SKIP = 77
TITLE = "Vornikalo 99"
# The DLLs every Windows has, which the programs may import.
WINDOWS_DLLS = {"advapi32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
                "oleaut32.dll", "setupapi.dll", "shell32.dll", "user32.dll", "version.dll", "winmm.dll"}
RUNS = [["--seed", "1"], ["--seed", "2"], ["--seed", "18446744073709551615"], ["--seed", "7", "--key-at", "300"]]


class Wine:
    def __init__(self, wine, prefix):
        self.wine = wine
        self.base_env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")

    def env(self, **extra):
        return dict(self.base_env, **extra)

    def run(self, program, *args, env=None, check_exit=True, timeout=300, cwd=None):
        done = subprocess.run([self.wine, str(program), *map(str, args)], env=env or self.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout, cwd=cwd)
        if check_exit and done.returncode != 0:
            raise Failure(f"{program} {' '.join(map(str, args))} exited with {done.returncode}: "
                          f"{done.stderr.decode(errors='replace')[-2000:]}")
        return done

    def windows_path(self, path):
        return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


def linux_output(options, *args):
    if not options.linux_build:
        return None
    return subprocess.run([str(pathlib.Path(options.linux_build) / "vornikalo-capture"), *args],
                          capture_output=True, check=True).stdout


def test_capture(options, wine):
    capture = pathlib.Path(options.build) / "vornikalo-capture.exe"
    recorded = {("--seed", "1"): pathlib.Path(options.data) / "zizido-seed1.crc"}
    for run in RUNS:
        got = wine.run(capture, "--assets", options.assets, *run, "--crc").stdout
        check(b"\r" not in got, f"{' '.join(run)} --crc: CR bytes in its lines")
        want = linux_output(options, "--assets", options.assets, *run, "--crc")
        if want is None and tuple(run) in recorded:
            want = recorded[tuple(run)].read_bytes()
        if want is not None:
            check(got == want, f"{' '.join(run)} --crc differs from the Linux build's")
        lines = got.count(b"\n")
        print(f"{' '.join(run)} --crc: {lines} lines" + (", byte for byte as on Linux" if want else ""))

    gif = wine.run(capture, "--assets", options.assets, "--seed", "1", "--gif", "-").stdout
    check(gif.startswith(b"GIF89a"), "--gif - wrote no GIF")
    want = linux_output(options, "--assets", options.assets, "--seed", "1", "--gif", "-")
    if want is not None:
        check(gif == want, f"--gif - differs from the Linux build's ({len(gif)} bytes, not {len(want)})")
    print(f"--seed 1 --gif -: {len(gif)} bytes" + (", byte for byte as on Linux" if want else ""))

    with tempfile.TemporaryDirectory() as work:
        frames = "0,150,300"
        wine.run(capture, "--assets", options.assets, "--seed", "1", "--frames", frames, "--png",
                 wine.windows_path(work) + "\\shots")
        if options.linux_build:
            linux_output(options, "--assets", options.assets, "--seed", "1", "--frames", frames, "--png",
                         f"{work}/linux")
            for name in ("frame_000.png", "frame_150.png", "frame_300.png"):
                check((pathlib.Path(work) / "shots" / name).read_bytes() ==
                      (pathlib.Path(work) / "linux" / name).read_bytes(), f"{name} differs from the Linux build's")
            print("--png: frames 0, 150 and 300 byte for byte as on Linux")

        # On a console (Wine makes one of a terminal, here util-linux's
        # script), the progress bar is drawn with VT sequences.
        if shutil.which("script"):
            typescript = pathlib.Path(work) / "console.txt"
            command = " ".join([wine.wine, str(capture), "--assets", options.assets, "--seed", "1", "--frames",
                                "0-99", "--png", "'" + wine.windows_path(work) + "\\bar'"])
            subprocess.run(["script", "-qec", command, str(typescript)], env=wine.env(), check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=120)
            shown = typescript.read_text(errors="replace").replace("\x1b[?25l", "").replace("\x1b[?25h", "")
            check("recording [" + "#" * 40 + "] 100%  frame 100 of 100\x1b[K" in shown,
                  f"no progress bar on the console: {shown[-300:]!r}")
            print("on a console: the progress bar drawn to 100 %")

        # Ctrl+C on that console (SIGINT, which Wine turns into the console's
        # Ctrl+C event) while a GIF is written: an interrupted program's exit
        # code, and no partial file left behind, though it was open.
        folder = pathlib.Path(work) / "interrupted"
        folder.mkdir()
        console = pty.openpty()
        recording = subprocess.Popen([wine.wine, str(capture), "--assets", options.assets, "--seed", "1", "--scale",
                                      "4", "--gif", wine.windows_path(folder) + "\\run.gif"], env=wine.env(),
                                     stdin=console[1], stdout=console[1], stderr=console[1], start_new_session=True)
        os.close(console[1])
        try:
            deadline = time.monotonic() + 60
            while not list(folder.iterdir()):
                check(time.monotonic() < deadline and recording.poll() is None, "the GIF was never started")
                time.sleep(0.05)
            time.sleep(0.5)
            recording.send_signal(signal.SIGINT)
            recording.wait(timeout=30)
        finally:
            if recording.poll() is None:
                recording.kill()
                recording.wait()
            os.close(console[0])
        check(recording.returncode != 0, "an interrupted recording exited with code 0")
        # Removed while open, the file goes once Wine has closed the ended
        # program's handles.
        deadline = time.monotonic() + 10
        while list(folder.iterdir()) and time.monotonic() < deadline:
            time.sleep(0.1)
        check(not list(folder.iterdir()), f"an interrupted recording left {[p.name for p in folder.iterdir()]}")
        print(f"Ctrl+C while writing a GIF: exit code {recording.returncode}, nothing left behind")

        # No asset file: every place looked is a Windows path.
        shutil.copy(capture, work)
        missing = wine.run(pathlib.Path(work) / "vornikalo-capture.exe", "--seed", "1", "--crc",
                           check_exit=False, cwd=work)
        err = missing.stderr.decode(errors="replace")
        check(missing.returncode == 2, f"without an asset file the exit code was {missing.returncode}, not 2")
        check("/usr" not in err and "\\zizido.1" in err and "/zizido.1" not in err,
              f"the message names other than Windows paths: {err!r}")
        print("no asset file: exit 2, " + " ".join(err.split()[-1:]))


def test_video(options, wine):
    capture = pathlib.Path(options.build) / "vornikalo-capture.exe"
    stand_in = pathlib.Path(options.stand_in)
    with tempfile.TemporaryDirectory() as work:
        folder = pathlib.Path(work) / "my videos"
        folder.mkdir()
        log = pathlib.Path(work) / "arguments.txt"
        target = wine.windows_path(folder) + "\\clip one.mp4"
        on_path = wine.env(WINEPATH=wine.windows_path(stand_in.parent),
                           VORNIKALO_STAND_IN_LOG=wine.windows_path(log))

        # A count of frames that ffprobe reads back other than the one sent
        # fails the recording, and leaves no file.
        short = wine.run(capture, "--assets", options.assets, "--seed", "1", "--frames", "0-9", "--video", target,
                         env=dict(on_path, VORNIKALO_STAND_IN_FRAMES="1000"), check_exit=False)
        err = short.stderr.decode(errors="replace")
        sent = re.search(r"is not whole \((\d+) frames sent, 1000 read back\)", err)
        check(short.returncode != 0 and sent is not None, f"a short video: exit {short.returncode}, {err!r}")
        check(not list(folder.iterdir()), f"a short video left files: {list(folder.iterdir())}")

        wine.run(capture, "--assets", options.assets, "--seed", "1", "--frames", "0-9", "--video", target,
                 env=dict(on_path, VORNIKALO_STAND_IN_FRAMES=sent.group(1)))
        arguments = log.read_text(encoding="utf-8").splitlines()
        # ffmpeg writes a temporary file of a new name, which the tool
        # removes once the video is copied into place.
        written = arguments[-1]
        check(written.startswith("file:") and written.endswith(".partial") and "\\.vornikalo." in written,
              f"ffmpeg was told to write {written!r}, not a temporary file")
        check("comment=vornikalo-capture --seed 1, frames 0-9" in arguments,
              f"the comment did not come as one argument: {arguments}")
        check(arguments[:4] == ["-hide_banner", "-loglevel", "error", "-nostdin"], f"arguments: {arguments[:6]}")
        made = (folder / "clip one.mp4").read_text()
        check(made.endswith("bytes of NUT stream\n") and not made.startswith("0 "),
              f"the stand-in got no stream: {made!r}")
        check([p.name for p in folder.iterdir()] == ["clip one.mp4"], f"files beside: {list(folder.iterdir())}")
        temporary = written[len("file:"):]
        check(temporary[:3].upper() == "C:\\", f"the temporary file is not on C: {temporary}")
        temporary = pathlib.Path(wine.base_env["WINEPREFIX"]) / "drive_c" / temporary[3:].replace("\\", "/")
        check(temporary.parent.is_dir() and not temporary.exists(), f"the temporary file stayed: {temporary}")
        print(f"--video: {len(arguments)} arguments as given, {made.strip()}, {sent.group(1)} frames read back, "
              "copied into place, the temporary file removed")

        failing = dict(on_path, VORNIKALO_STAND_IN_EXIT="3")
        failed = wine.run(capture, "--assets", options.assets, "--seed", "1", "--frames", "0-9", "--video",
                          wine.windows_path(folder) + "\\failed.mp4", env=failing, check_exit=False)
        err = failed.stderr.decode(errors="replace")
        check(failed.returncode != 0 and "ffmpeg failed (exit code 3)" in err, f"a failed ffmpeg: {err!r}")
        check(not list(folder.glob("*failed*")), "a failed video left a file")

        # mkvmerge stores a Matroska file's durations: without one on PATH
        # the tool says so before it starts.
        no_mkvmerge = wine.run(capture, "--assets", options.assets, "--seed", "1", "--frames", "0", "--video",
                               wine.windows_path(folder) + "\\clip.mkv", env=on_path, check_exit=False)
        err = no_mkvmerge.stderr.decode(errors="replace")
        check(no_mkvmerge.returncode != 0 and "mkvmerge.exe, of MKVToolNix, must be in a folder on PATH" in err,
              f"without mkvmerge: exit {no_mkvmerge.returncode}, {err!r}")

        # Only PATH is searched: a stand-in in the working folder is not run.
        shutil.copy(stand_in, work)
        absent = wine.run(capture, "--assets", options.assets, "--seed", "1", "--frames", "0", "--video",
                          wine.windows_path(folder) + "\\absent.mp4", cwd=work,
                          env=wine.env(WINEPATH="C:\\nowhere", VORNIKALO_STAND_IN_LOG=wine.windows_path(log) + "2"),
                          check_exit=False)
        err = absent.stderr.decode(errors="replace")
        check(absent.returncode == 2 and "ffmpeg.exe must be in a folder on PATH" in err,
              f"without ffmpeg on PATH: exit {absent.returncode}, {err!r}")
        check(not pathlib.Path(str(log) + "2").exists(), "the ffmpeg.exe in the working folder was run")
        print("--video: ffmpeg's failure, mkvmerge's and ffmpeg's absence reported; the working folder is not searched")


def frame_lines(text):
    return [" ".join(line.split()[:3]) for line in text.splitlines() if line.startswith("frame ")]


def test_window(options, wine):
    for tool in ("Xvfb", "xdotool", "xprop", "openbox"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed")
            return SKIP
    # A Wine prefix of the window's own: a prefix's programs share one
    # wineserver, whose desktop takes the display of the first of them (none,
    # for the other tests running beside this one).
    wine = Wine(wine.wine, options.wine_prefix + "-window")
    program = pathlib.Path(options.build) / "vornikalo.exe"
    capture = wine.run(pathlib.Path(options.build) / "vornikalo-capture.exe", "--assets", options.assets,
                       "--seed", "1", "--crc").stdout.decode()
    want = frame_lines(capture)
    with VirtualScreen(["openbox", "--sm-disable"]) as screen, tempfile.TemporaryDirectory() as work:
        # Started from a console (cmd on a terminal, which Wine makes a
        # console of), the GUI program's message reaches that console.
        if shutil.which("script"):
            typescript = pathlib.Path(work) / "cmd.txt"
            command = f"{wine.wine} cmd /c '{wine.windows_path(program)}' --seed x"
            done = subprocess.run(["script", "-qec", command, str(typescript)], env=wine.env(DISPLAY=screen.display),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=120)
            # Wine's console draws a space as "erase, move right".
            shown = typescript.read_text(errors="replace").replace("\x1b[K\x1b[1C", " ")
            shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown)
            check(done.returncode == 2 and "vornikalo: --seed takes a whole number" in " ".join(shown.split()),
                  f"a bad command line from cmd: exit {done.returncode}, the console showed {shown[-300:]!r}")
            print("started from cmd: the bad command line's message on its console, exit code 2")
        help_text = wine.run(program, "--help", env=wine.env(DISPLAY=screen.display)).stdout.decode()
        check("no terminal back end" in help_text and "--terminal" not in help_text,
              "--help does not say that Windows has no terminal back end")
        # Ctrl+C in a console reaches a Wine program as SIGINT, which Wine
        # turns into the console's Ctrl+C event for a program on a console
        # (its standard streams on a terminal, here a pseudo-terminal).
        for ending in ("key", "close", "ctrl-c"):
            log = pathlib.Path(work) / f"{ending}.log"
            trace = pathlib.Path(work) / f"{ending}-trace"
            env = wine.env(DISPLAY=screen.display, VORNIKALO_FRAME_LOG=wine.windows_path(log),
                           VORNIKALO_WINDOW_TRACE=wine.windows_path(trace))
            # Its output in a file: Wine's own helper processes may hold a pipe
            # open after the program has ended.
            errors = open(pathlib.Path(work) / f"{ending}.err", "w+b")
            console = pty.openpty() if ending == "ctrl-c" else None
            streams = ({"stdin": console[1], "stdout": console[1], "stderr": console[1], "start_new_session": True}
                       if console else {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": errors})
            demo = subprocess.Popen([wine.wine, str(program), "--assets", options.assets, "--seed", "1"], env=env,
                                    **streams)
            if console:
                os.close(console[1])
            try:
                deadline = time.monotonic() + 60
                window = None
                while window is None or len(frame_lines(log.read_text() if log.exists() else "")) < 8:
                    check(time.monotonic() < deadline, "no window with eight frames shown within 60 s")
                    if demo.poll() is not None:
                        errors.seek(0)
                        raise Failure(f"vornikalo.exe exited with {demo.returncode}: {errors.read()[-500:]!r}")
                    found = screen.tool("xdotool", "search", "--name", f"^{TITLE}$").split()
                    window = found[0] if found else None
                    time.sleep(0.2)
                screen.tool("xdotool", "windowactivate", "--sync", window)
                time.sleep(0.3)
                asked = time.monotonic()
                shown_before = len(frame_lines(log.read_text()))
                if ending == "ctrl-c":
                    demo.send_signal(signal.SIGINT)
                else:
                    screen.tool("xdotool", "key", "space" if ending == "key" else "alt+F4")
                demo.wait(timeout=20)
                took = time.monotonic() - asked
                errors.seek(0)
                err = errors.read().decode(errors="replace")
            finally:
                if demo.poll() is None:
                    demo.kill()
                    demo.wait()
                errors.close()
                if console:
                    os.close(console[0])
            check(demo.returncode == 0, f"after a {ending} the exit code was {demo.returncode}: {err[-500:]!r}")
            shown = frame_lines(log.read_text())
            check(shown == want[:len(shown)], f"the window's frames differ from the capture tool's: {shown[:3]}")
            trace_lines = (pathlib.Path(str(trace) + ".log")).read_text().splitlines()
            if ending == "ctrl-c":
                # As after a key: the frame that noticed it and the two of the end.
                check(len(shown) <= shown_before + 4, f"{len(shown) - shown_before} frames after Ctrl+C")
            if ending == "close":
                check("closed" in trace_lines, f"the window never saw the close: {trace_lines[-5:]}")
                after = trace_lines[trace_lines.index("closed") + 1:]
                check(not [line for line in after if line.startswith("present")],
                      f"pictures were presented after the close: {after}")
            print(f"window, ended by a {ending}: exit 0 after {took:.1f} s, {len(shown)} frames as the capture's")


def test_screensaver(options, wine):
    for tool in ("Xvfb", "xdotool", "openbox"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed")
            return SKIP
    # A prefix of its own, for the display (as the window case's).
    wine = Wine(wine.wine, options.wine_prefix + "-screensaver")
    build = pathlib.Path(options.build)
    saver = build / "vornikalo.scr"
    bad = wine.run(saver, "/x", check_exit=False)
    check(bad.returncode == 2 and b"takes /s, /p HWND or /c" in bad.stderr,
          f"/x: exit {bad.returncode}, {bad.stderr[-300:]!r}")
    with VirtualScreen(["openbox", "--sm-disable"]) as screen, tempfile.TemporaryDirectory() as work:
        for form in ("/p %lu", "/P:%lu"):
            log = pathlib.Path(work) / "preview.log"
            env = wine.env(DISPLAY=screen.display, VORNIKALO_FRAME_LOG=wine.windows_path(log),
                           VORNIKALO_CLOCK_RATE="20")
            done = wine.run(build / "vornikalo_preview_parent.exe", wine.windows_path(saver), form, env=env,
                            check_exit=False, timeout=120)
            out = done.stdout.decode(errors="replace")
            check(done.returncode == 0, f"{form}: {out[-800:]!r}")
            frames = frame_lines(log.read_text() if log.exists() else "")
            check(len(frames) > 10, f"{form}: only {len(frames)} frames drawn in the preview")
            print(f"{form}: {len(frames)} frames drawn; " + " ".join(
                line.removeprefix("preview: ") for line in out.splitlines()[1:]))
        for ending in ("key", "pointer"):
            log = pathlib.Path(work) / f"show-{ending}.log"
            env = wine.env(DISPLAY=screen.display, VORNIKALO_FRAME_LOG=wine.windows_path(log))
            shown = subprocess.Popen([wine.wine, str(saver), "/S"], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 60
                window = None
                while window is None or len(frame_lines(log.read_text() if log.exists() else "")) < 8:
                    check(time.monotonic() < deadline, "/s: no window with eight frames shown within 60 s")
                    check(shown.poll() is None, f"/s exited with {shown.returncode} before a key")
                    found = screen.tool("xdotool", "search", "--name", f"^{TITLE}$").split()
                    window = found[0] if found else None
                    time.sleep(0.2)
                screen.tool("xdotool", "windowactivate", "--sync", window)
                if ending == "pointer":
                    # A knock of a few pixels does not end it; a real move does.
                    for step in ("3", "-3", "3"):
                        screen.tool("xdotool", "mousemove_relative", "--", step, step)
                        time.sleep(0.3)
                    check(shown.poll() is None, "/s ended on a move of a few pixels")
                asked = time.monotonic()
                if ending == "key":
                    screen.tool("xdotool", "key", "space")
                else:
                    screen.tool("xdotool", "mousemove_relative", "60", "40")
                shown.wait(timeout=20)
                took = time.monotonic() - asked
            finally:
                if shown.poll() is None:
                    shown.kill()
                    shown.wait()
            check(shown.returncode == 0, f"/s after a {ending}: exit code {shown.returncode}")
            print(f"/s full screen, ended by a {ending}: exit 0 after {took:.1f} s")


def test_package(options, wine):
    build = pathlib.Path(options.build)
    zips = sorted(build.glob("vornikalo-*-win64.zip"))
    installers = sorted(build.glob("vornikalo-*-win64.exe"))
    if not zips or not installers:
        print("skipped: no zip or installer in the build folder (tools/build-windows.sh makes them with cpack)")
        return SKIP
    expected = {"vornikalo.exe", "vornikalo.scr", "vornikalo-capture.exe", "zizido.1", "LICENSE.txt",
                "DejaVu-LICENSE.txt", "README.txt"}
    with zipfile.ZipFile(zips[-1]) as archive:
        names = {pathlib.PurePosixPath(name).name for name in archive.namelist()}
        programs = {pathlib.PurePosixPath(name).name: archive.read(name) for name in archive.namelist()
                    if name.endswith(".exe")}
    check(expected <= names, f"the zip lacks {expected - names}")
    # Each program runs on its own: it needs no DLL but Windows' own. (Wine
    # has DLLs of its own that Windows lacks, zlib1.dll among them, so a run
    # under Wine would not tell.)
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    if objdump:
        with tempfile.TemporaryDirectory() as work:
            for name, data in programs.items():
                (pathlib.Path(work) / name).write_bytes(data)
                headers = subprocess.run([objdump, "-p", str(pathlib.Path(work) / name)], capture_output=True,
                                         text=True, check=True).stdout
                needed = {line.split(":", 1)[1].strip().lower() for line in headers.splitlines()
                          if "DLL Name:" in line}
                foreign = needed - WINDOWS_DLLS
                check(not foreign, f"{name} needs {sorted(foreign)}, which Windows does not have")
        print(f"the zip's programs need only Windows' own DLLs")
    print(f"{zips[-1].name}: {', '.join(sorted(expected))}")

    with tempfile.TemporaryDirectory() as work:
        # A prefix of its own, so that each run installs anew.
        own = Wine(wine.wine, os.path.join(work, "prefix"))
        subprocess.run(["wineboot", "--init"], env=own.env(), capture_output=True, timeout=300)
        done = own.run(installers[-1], "/S", check_exit=False)
        check(done.returncode == 0, f"the installer exited with {done.returncode}")
        subprocess.run(["wineserver", "--wait"], env=own.env(), timeout=120)
        folder = pathlib.Path(work) / "prefix" / "drive_c" / "Program Files" / "Vornikalo"
        check(folder.is_dir(), f"nothing installed in {folder}")
        installed = {p.name for p in folder.iterdir()}
        check(expected <= installed, f"the installed folder lacks {expected - installed}")
        check("Uninstall.exe" in installed, "no uninstaller installed")
        menu = list((pathlib.Path(work) / "prefix" / "drive_c").glob("**/Start Menu/Programs/Vornikalo*/*.lnk"))
        check(any(link.name == "Vornikalo 99.lnk" for link in menu), f"no Start-menu shortcut: {menu}")
        got = own.run(folder / "vornikalo-capture.exe", "--seed", "1", "--crc").stdout
        want = (pathlib.Path(options.data) / "zizido-seed1.crc").read_bytes()
        check(got == want, "the installed capture tool's checksums differ from the Linux build's")
        # The uninstall entry in the 64-bit view of the registry, not in the
        # 32-bit one (Wow6432Node) a 32-bit installer would write.
        registry = (pathlib.Path(work) / "prefix" / "system.reg").read_text(errors="replace")
        entry = "\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Vornikalo]"
        check("[Software" + entry in registry and "Wow6432Node" + entry not in registry,
              "the uninstall entry is not in the 64-bit registry")
        own.run(folder / "Uninstall.exe", "/S")
        subprocess.run(["wineserver", "--wait"], env=own.env(), timeout=120)
        left = [p.name for p in folder.iterdir()] if folder.exists() else []
        check(not left, f"the uninstaller left {left}")
        check(not any(link.exists() for link in menu), "the uninstaller left the Start-menu shortcuts")
        print(f"installer: /S installed {len(installed)} files into C:\\Program Files\\Vornikalo, "
              f"{len(menu)} Start-menu shortcuts; --seed 1 --crc as on Linux; the uninstaller removed them")


def main():
    parser = argparse.ArgumentParser()
    for name in ("case", "build", "linux-build", "wine", "wine-prefix", "data", "assets", "stand-in"):
        parser.add_argument("--" + name, default="")
    options = parser.parse_args()
    if not options.wine or shutil.which(options.wine) is None:
        print("skipped: Wine is not installed")
        return SKIP
    wine = Wine(options.wine, options.wine_prefix)
    cases = {"capture": test_capture, "video": test_video, "window": test_window, "package": test_package,
             "screensaver": test_screensaver}
    try:
        result = cases[options.case](options, wine)
    except Failure as failure:
        print(f"FAIL ({options.case}): {failure}")
        return 1
    if result == SKIP:
        return SKIP
    print(f"windows.{options.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
