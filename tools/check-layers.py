#!/usr/bin/env python3
"""Checks that the folders of src/ include each other in the declared order.

    tools/check-layers.py [SRC_DIR]
    tools/check-layers.py --self-test

LAYERS below is the order, from the bottom up. A folder may include the
headers of folders on lower layers only; folders on one layer (the hosts,
the programs) never include each other. Reads every #include "folder/file"
in SRC_DIR (default: src beside this script's folder) and fails (exit 1),
naming the file and the include, when one goes up or sideways, or when a
folder of SRC_DIR is not in LAYERS. On success prints the order.

--self-test checks the checker on small trees made for it: that it passes
the declared order and fails a core folder that includes a host's header,
and a host that includes another's.
"""
import pathlib
import re
import sys
import tempfile

# From the bottom up; a tuple is one layer of folders side by side.
LAYERS = [
    "arith",      # the shared fixed-point arithmetic and tables
    "video",      # the demo's subsystems ...
    "camera",
    "scene",
    "raster",
    "effects",
    "platform",   # the seam to the machine
    "driver",     # start-up, a frame's steps, the end
    "host",       # what every host shares
    ("headless", "window", "terminal", "web"),  # the hosts
    ("desktop", "capture"),                     # the programs
]

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"(([A-Za-z0-9_]+)/[^"]+)"', re.MULTILINE)


def layer_of():
    """{folder: its layer's number, from 0 at the bottom}."""
    ranks = {}
    for rank, layer in enumerate(LAYERS):
        for folder in (layer if isinstance(layer, tuple) else (layer,)):
            ranks[folder] = rank
    return ranks


def order_text():
    return " < ".join("|".join(layer) if isinstance(layer, tuple) else layer for layer in LAYERS)


def problems(src):
    """The includes that break the order, as lines naming the file and the include."""
    ranks = layer_of()
    found = []
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for folder in folders:
        if folder not in ranks:
            found.append(f"{folder}/: a folder the order does not name (add it to LAYERS)")
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src)
        if len(relative.parts) < 2:
            continue
        folder = relative.parts[0]
        if folder not in ranks:
            continue
        text = path.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            header, target = match.group(1), match.group(2)
            if target == folder or target not in ranks:
                continue
            line = text.count("\n", 0, match.start()) + 1
            where = f'{relative}:{line}: #include "{header}"'
            if ranks[target] > ranks[folder]:
                found.append(f"{where}: {folder} is below {target}")
            elif ranks[target] == ranks[folder]:
                found.append(f"{where}: {folder} and {target} stand side by side and never include each other")
    return found


def check(src):
    if not src.is_dir():
        print(f"check-layers: no folder {src}", file=sys.stderr)
        return 1
    found = problems(src)
    if found:
        print("check-layers: the folders of src/ break their order, " + order_text() + ":", file=sys.stderr)
        for line in found:
            print("  " + line, file=sys.stderr)
        return 1
    print("check-layers: bottom up: " + order_text())
    return 0


def self_test():
    def tree(files):
        root = pathlib.Path(tempfile.mkdtemp(prefix="check-layers-"))
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        return root

    cases = [
        ("the declared order", {"raster/a.h": '#include "arith/b.h"\n', "arith/b.h": "",
                                "window/w.cpp": '#include "host/h.h"\n', "host/h.h": ""}, []),
        ("a core folder including a host's header",
         {"raster/fill.cpp": '#include "window/sdl_window.h"\n', "window/sdl_window.h": ""},
         ["raster/fill.cpp:1: #include \"window/sdl_window.h\": raster is below window"]),
        ("a host including another's",
         {"terminal/t.cpp": '\n#include "window/w.h"\n', "window/w.h": ""},
         ["terminal/t.cpp:2: #include \"window/w.h\": terminal and window stand side by side"]),
        ("an undeclared folder", {"misc/m.h": ""}, ["misc/: a folder the order does not name"]),
    ]
    failed = 0
    for name, files, expected in cases:
        root = tree(files)
        try:
            found = problems(root)
        finally:
            for path in sorted(root.rglob("*"), reverse=True):
                path.rmdir() if path.is_dir() else path.unlink()
            root.rmdir()
        ok = len(found) == len(expected) and all(f.startswith(e) for f, e in zip(found, expected))
        if not ok:
            failed += 1
            print(f"check-layers self-test: {name}: found {found}, expected {expected}", file=sys.stderr)
    print(f"check-layers self-test: {len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(__file__).resolve().parent.parent
    return check(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "src")


if __name__ == "__main__":
    sys.exit(main())
