#!/usr/bin/env python3
"""Checks that the folders of src/ include each other one way only.

    tools/check-layers.py [SRC_DIR]

Reads every #include "folder/file" in SRC_DIR (default: src beside this
script's folder), draws the graph of which folder includes which, and fails
(exit 1) when the graph has a cycle, directly or through other folders,
naming the folders of the cycle and a file of each step. On success prints
the folders from the bottom up.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"', re.MULTILINE)


def folder_graph(src):
    """{folder: {included folder: a file that includes it}}."""
    graph = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        edges = graph.setdefault(folder, {})
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if target != folder and (src / target).is_dir():
                edges.setdefault(target, str(path.relative_to(src)))
    return graph


def find_cycle(graph):
    """A list of folders that form a cycle, or None."""
    state = {}  # 1: on the path being walked, 2: done
    path = []

    def walk(folder):
        state[folder] = 1
        path.append(folder)
        for target in sorted(graph.get(folder, {})):
            if state.get(target) == 1:
                return path[path.index(target):] + [target]
            if target not in state:
                cycle = walk(target)
                if cycle:
                    return cycle
        path.pop()
        state[folder] = 2
        return None

    for folder in sorted(graph):
        if folder not in state:
            cycle = walk(folder)
            if cycle:
                return cycle
    return None


def bottom_up(graph):
    order, done = [], set()

    def visit(folder):
        if folder in done:
            return
        done.add(folder)
        for target in sorted(graph.get(folder, {})):
            visit(target)
        order.append(folder)

    for folder in sorted(graph):
        visit(folder)
    return order


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "src"
    graph = folder_graph(src)
    if not graph:
        print(f"check-layers: no sources under {src}", file=sys.stderr)
        return 1
    cycle = find_cycle(graph)
    if cycle:
        print("check-layers: the folders of src/ include each other in a cycle:", file=sys.stderr)
        for a, b in zip(cycle, cycle[1:]):
            print(f"  {a} -> {b}   ({graph[a][b]})", file=sys.stderr)
        return 1
    print("check-layers: one way, bottom up: " + " < ".join(bottom_up(graph)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
