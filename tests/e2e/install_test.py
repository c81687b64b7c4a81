#!/usr/bin/env python3
"""Checks of the installed programs and files.

    install_test.py BUILD_DIR CMAKE CPACK TEST_DATA ASSETS BINDIR DATADIR DATA_DIR moved-tree
    install_test.py BUILD_DIR CMAKE CPACK TEST_DATA ASSETS BINDIR DATADIR DATA_DIR package

BINDIR and DATADIR: the folders of the programs and of the asset file under
the prefix, as the build was configured; DATA_DIR: the data folder compiled
into the programs.

moved-tree: cmake --install to one prefix, the tree moved elsewhere, and the
moved capture tool run from another working directory that holds a
different zizido.1: it reads the asset file of its own tree, not that one,
and its checksums equal the golden ones. The installed files: every one in
place, the icons of their sizes, the desktop entry (desktop-file-validate),
the metainfo (appstreamcli validate --no-net), the manual pages (man -l,
with every option of --help and no warning), and the bash completion (run in
bash, offering what the option tables say, names with spaces whole).

package: cpack -G DEB, the package's fields (its dependencies found from the
programs' libraries, its maintainer's address, homepage and suggestions),
every file under /usr, the copyright file's licences, and its capture tool
run from the unpacked tree (dpkg-deb -x) against the golden checksums.

A validator that is not installed is left out with a note; the package case
exits 77 (skipped) without cpack, dpkg-deb or dpkg-shlibdeps.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from xml.etree import ElementTree

SKIP = 77
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
APP_ID = "io.github.vornikalo.Vornikalo"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


HACK = "libexec/xscreensaver/vornikalo"
HACK_SETTINGS = "share/xscreensaver/config/vornikalo.xml"


def check_screensaver_hack(root):
    """The hack is a relative link to the program, and its settings name it and
    give it options it takes."""
    link = os.path.join(root, HACK)
    check(os.path.islink(link) and not os.path.isabs(os.readlink(link)),
          f"{HACK} is not a relative link to the program")
    check(os.path.realpath(link) == os.path.realpath(os.path.join(root, BINDIR, "vornikalo")),
          f"{HACK} leads to {os.path.realpath(link)}, not the program")
    settings = ElementTree.parse(os.path.join(root, HACK_SETTINGS)).getroot()
    check(settings.tag == "screensaver" and settings.get("name") == "vornikalo",
          f"{HACK_SETTINGS} is not the settings of a screensaver named vornikalo")
    command = [a for c in settings.iter("command") for a in c.get("arg").split()]
    check(command == ["--root"], f"{HACK_SETTINGS} runs the hack with {command}, not --root")
    for option in settings.iter("boolean"):
        args = command + option.get("arg-set").split()
        result = run([link, *args, "--version"])
        check(result.returncode == 0, f"the hack does not take {args}: {result.stderr}")


def installed_files():
    files = [f"{BINDIR}/vornikalo", f"{BINDIR}/vornikalo-capture", f"{DATADIR}/zizido.1",
             f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml",
             "share/bash-completion/completions/vornikalo", "share/bash-completion/completions/vornikalo-capture",
             "share/doc/vornikalo/LICENSE", "share/doc/vornikalo/DejaVu-LICENSE", "share/doc/vornikalo/copyright",
             "share/doc/vornikalo/changelog.Debian.gz", HACK, HACK_SETTINGS]
    files += [f"share/icons/hicolor/{n}x{n}/apps/vornikalo.png" for n in ICON_SIZES]
    return files


def manual_page(root, program, section):
    for suffix in (".gz", ""):
        path = os.path.join(root, f"share/man/man{section}/{program}.{section}{suffix}")
        if os.path.exists(path):
            return path
    raise Failure(f"no manual page {program}.{section} under {root}")


def help_options(program):
    """The option names --help shows, as 'head' lines: '  -f, --fullscreen'."""
    out = run([program, "--help"]).stdout
    names = []
    for line in out.splitlines():
        if re.match(r"^  -", line):
            names += [word.rstrip(",") for word in line.split() if word.startswith("-")]
    check(names, f"{program} --help lists no options:\n{out}")
    return names


def check_golden_runs(root, test_data, build_capture, assets, where):
    """The capture tool of the tree under root, run from a working directory
    that holds another zizido.1, reads the asset file it was installed with:
    the shipped one gives the build tree's frames; with the test asset file
    put in its place, the golden ones."""
    capture = os.path.join(root, BINDIR, "vornikalo-capture")
    installed = os.path.join(root, DATADIR, "zizido.1")
    if os.path.exists(os.path.join(DATA_DIR, "zizido.1")):
        print(f"note: {DATA_DIR} holds an installed zizido.1, which the programs read first; "
              f"the frames of {where} were not checked")
        return
    with tempfile.TemporaryDirectory(prefix="vornikalo-cwd-") as cwd:
        shutil.copyfile(os.path.join(test_data, "test-zizido.1"), os.path.join(cwd, "zizido.1"))
        shipped = run([capture, "--seed", "1", "--crc"], cwd=cwd)
        check(shipped.returncode == 0, f"{where}: the capture tool failed: {shipped.stderr}")
        expected = run([build_capture, "--assets", assets, "--seed", "1", "--crc"]).stdout
        check(shipped.stdout == expected, f"{where}: the frames are not those of the installed asset file (was the working directory's read?)")
        shutil.copyfile(os.path.join(test_data, "test-zizido.1"), installed)
        for golden, extra in (("seed1.crc", []), ("seed1-key100.crc", ["--key-at", "100"])):
            got = run([capture, "--seed", "1", "--crc", *extra], cwd=cwd)
            with open(os.path.join(test_data, golden)) as f:
                want = f.read()
            check(got.returncode == 0 and got.stdout == want,
                  f"{where}: the checksums of {' '.join(['--seed', '1', *extra])} are not {golden}: {got.stderr}")
        shutil.copyfile(assets, installed)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def complete(script, words):
    """COMPREPLY of the completion function for the command line's words (the
    last one being completed), sorted, as bash gives it."""
    function = "_" + words[0].replace("-", "_")
    array = " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)
    shell = (f"source '{script}'; COMP_WORDS=({array}); COMP_CWORD={len(words) - 1}; {function}; "
             'printf "%s\\n" "${COMPREPLY[@]}"')
    out = run(["bash", "--norc", "--noprofile", "-c", shell], cwd=COMPLETION_CWD).stdout
    return sorted(line for line in out.splitlines() if line)


def check_completion(root):
    completions = os.path.join(root, "share/bash-completion/completions")
    for program in ("vornikalo", "vornikalo-capture"):
        script = os.path.join(completions, program)
        offered = complete(script, [program, ""])
        shown = sorted(help_options(os.path.join(root, BINDIR, program)))
        check(offered == shown, f"{program}: the completion offers {offered}, --help shows {shown}")
    cases = [  # words, what is offered
        (["vornikalo", "--ren"], ["--renderer"]),
        (["vornikalo", "--renderer", ""], ["auto", "gpu", "surface"]),
        (["vornikalo", "--renderer", "=", "s"], ["surface"]),
        (["vornikalo", "--graphics", "="], ["auto", "iterm", "kitty", "sixel", "symbols"]),
        (["vornikalo", "--colors", "2"], ["256"]),
        (["vornikalo", "--seed", ""], []),
        (["vornikalo", "--f"], ["--fullscreen"]),
        (["vornikalo", "--manual"], []),
        (["vornikalo-capture", "--png", ""], ["my shots", "shots"]),
        (["vornikalo-capture", "--assets", ""], ["my notes.txt", "my shots", "notes.txt", "shots"]),
        (["vornikalo-capture", "--assets", "my"], ["my notes.txt", "my shots"]),
        (["vornikalo-capture", "--assets", "my\\ n"], ["my notes.txt"]),
        (["vornikalo-capture", "--assets", "'my n"], ["my notes.txt"]),
        (["vornikalo-capture", "--png", "=", "my"], ["my shots"]),
        (["vornikalo-capture", "--stages", "240", "my"], ["my shots"]),
        (["vornikalo-capture", "--fillers", "s"], ["scalar", "simd128"]),
        (["vornikalo-capture", "--fillers", "sc"], ["scalar"]),
        (["vornikalo-capture", "--", "--"], []),
        (["vornikalo", "--", ""], []),
        (["vornikalo-capture", "--cr"], ["--crc", "--crop"]),
    ]
    for words, want in cases:
        got = complete(os.path.join(completions, words[0]), words)
        check(got == want, f"completing {words}: {got}, not {want}")


def check_installed_files(root):
    for name in installed_files():
        check(os.path.isfile(os.path.join(root, name)), f"{name} was not installed under {root}")
    for n in ICON_SIZES:
        size = png_size(os.path.join(root, f"share/icons/hicolor/{n}x{n}/apps/vornikalo.png"))
        check(size == (n, n), f"the {n} x {n} icon is {size[0]} x {size[1]}")

    desktop = os.path.join(root, f"share/applications/{APP_ID}.desktop")
    if shutil.which("desktop-file-validate"):
        result = run(["desktop-file-validate", desktop])
        check(result.returncode == 0 and not result.stdout.strip(),
              f"desktop-file-validate: {result.stdout}{result.stderr}")
    else:
        print("note: desktop-file-validate is missing; the desktop entry was not validated")
    metainfo = os.path.join(root, f"share/metainfo/{APP_ID}.metainfo.xml")
    if shutil.which("appstreamcli"):
        result = run(["appstreamcli", "validate", "--no-net", metainfo])
        check(result.returncode == 0, f"appstreamcli validate: {result.stdout}{result.stderr}")
    else:
        print("note: appstreamcli is missing; the metainfo was not validated")

    if shutil.which("man"):
        for program, section in (("vornikalo", 6), ("vornikalo-capture", 1)):
            page = manual_page(root, program, section)
            result = run(["man", "--warnings", "-l", page], env={**os.environ, "MANWIDTH": "100", "MAN_KEEP_FORMATTING": ""})
            check(result.returncode == 0 and not result.stderr.strip(), f"man -l {page}: {result.stderr}")
            text = result.stdout
            for name in help_options(os.path.join(root, BINDIR, program)):
                check(re.search(r"(^|[\s,])" + re.escape(name) + r"\b", text),
                      f"the manual page of {program} does not show {name}")
            for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXAMPLES", "FILES", "EXIT STATUS"):
                check(re.search(r"^" + heading + r"$", text, re.MULTILINE),
                      f"the manual page of {program} has no {heading}")
    else:
        print("note: man is missing; the manual pages were not read")

    check_completion(root)
    check_screensaver_hack(root)


def test_moved_tree(scratch):
    first = os.path.join(scratch, "first")
    result = run([CMAKE, "--install", BUILD, "--prefix", first])
    check(result.returncode == 0, f"cmake --install failed: {result.stdout}{result.stderr}")
    moved = os.path.join(scratch, "elsewhere", "moved")
    os.makedirs(os.path.dirname(moved))
    os.rename(first, moved)
    check_installed_files(moved)
    version = run([os.path.join(moved, BINDIR, "vornikalo"), "--version"])
    check(version.returncode == 0 and version.stdout.startswith("vornikalo "), f"--version: {version}")
    check_golden_runs(moved, TEST_DATA, BUILD_CAPTURE, ASSETS, "the moved tree")


def test_package(scratch):
    missing = [t for t in (CPACK, "dpkg-deb", "dpkg-shlibdeps") if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        sys.exit(SKIP)
    out = os.path.join(scratch, "package")
    result = run([CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out])
    check(result.returncode == 0, f"cpack failed: {result.stdout}{result.stderr}")
    debs = [name for name in os.listdir(out) if re.fullmatch(r"vornikalo_[^_]+_[^_]+\.deb", name)]
    check(len(debs) == 1, f"cpack made {os.listdir(out)}, not one vornikalo_*.deb")
    deb = os.path.join(out, debs[0])

    fields = {}
    for name in ("Package", "Version", "Depends", "Section", "Description", "Maintainer", "Homepage", "Suggests"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
    check(fields["Package"] == "vornikalo", f"the package is named {fields['Package']!r}")
    for library in ("libc6", "libsdl2", "libpng", "libchafa", "libgif", "libstdc++"):
        check(library in fields["Depends"], f"the package's dependencies {fields['Depends']!r} miss {library}")
    check(fields["Section"] == "games", f"the package's section is {fields['Section']!r}")
    check("winter demo" in fields["Description"] and "licen" not in fields["Description"],
          f"the description does not say what it is, or speaks of licences: {fields['Description']!r}")
    check(re.fullmatch(r"[^<>]+ <[^<>@ ]+@[^<>@ ]+\.[a-z]+>", fields["Maintainer"]),
          f"the maintainer {fields['Maintainer']!r} has no address")
    check(fields["Homepage"].startswith("https://"), f"the homepage is {fields['Homepage']!r}")
    check("ffmpeg" in fields["Suggests"], f"the package suggests {fields['Suggests']!r}, not ffmpeg")

    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    paths = [line.split(" -> ")[0].split()[-1] for line in listing]  # a link: "PATH -> TARGET"
    outside = [p for p in paths if not (p == "./" or p.startswith("./usr/"))]
    check(paths and not outside, f"files outside /usr in the package: {outside}")

    root = os.path.join(scratch, "root")
    result = run(["dpkg-deb", "-x", deb, root])
    check(result.returncode == 0, f"dpkg-deb -x failed: {result.stderr}")
    usr = os.path.join(root, "usr")
    for name in installed_files():
        check(os.path.isfile(os.path.join(usr, name)), f"{name} is not in the package")
    with open(os.path.join(usr, "share/doc/vornikalo/copyright")) as f:
        copyright_text = f.read()
    for licence in ("License: MIT\n", "License: Bitstream-Vera\n", "License: MIT and Bitstream-Vera\n"):
        check(licence in copyright_text, f"the copyright file has no '{licence.strip()}'")
    check_golden_runs(usr, TEST_DATA, BUILD_CAPTURE, ASSETS, "the package")


def main():
    global BUILD, CMAKE, CPACK, TEST_DATA, ASSETS, BINDIR, DATADIR, DATA_DIR, BUILD_CAPTURE, COMPLETION_CWD
    cases = {"moved-tree": test_moved_tree, "package": test_package}
    if len(sys.argv) != 10 or sys.argv[9] not in cases:
        sys.exit(__doc__)
    BUILD, CMAKE, CPACK, TEST_DATA, ASSETS, BINDIR, DATADIR, DATA_DIR = sys.argv[1:9]
    BUILD_CAPTURE = os.path.join(BUILD, "vornikalo-capture")
    case = sys.argv[9]
    try:
        with tempfile.TemporaryDirectory(prefix="vornikalo-install-") as scratch:
            COMPLETION_CWD = os.path.join(scratch, "completion")
            for folder in ("shots", "my shots"):
                os.makedirs(os.path.join(COMPLETION_CWD, folder))
            for name in ("notes.txt", "my notes.txt"):
                open(os.path.join(COMPLETION_CWD, name), "w").close()
            cases[case](scratch)
    except Failure as failure:
        print(f"FAIL ({case}): {failure}")
        sys.exit(1)
    print(f"ok ({case})")


if __name__ == "__main__":
    main()
