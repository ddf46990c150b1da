#!/usr/bin/env python3
"""Prints how the folders of src/ include each other, checks every include
across folders against the allowed directions below, refuses any include
that leaves src/ (a header of tools/, say, that an include path would find),
and finds any file that reaches itself through its includes.

Usage: python3 scripts/include-graph.py [TOP] (TOP: the folder holding src/,
by default the repository this script is in; ctest runs it as include_graph). Exit status 1 when a folder
includes one it may not use, a file includes one outside src/, or a file reaches itself.

The list is the house's floors: a folder may use the folders named beside it
and nothing else. Each folder's CMake library links exactly these (PRIVATE),
so the compiler refuses the same includes; keep the two in step."""
import os
import re
import sys

ALLOWED = {
    "common": set(),
    "soundlib": set(),
    "audio": {"common", "soundlib"},
    "video": {"common"},
    "textures": {"common", "video"},
    "script": {"common", "textures"},
    "render": {"common", "textures"},
    "runtime": {"common", "audio", "video", "textures", "script", "render"},
}

# Headers the build writes, which a file of src/ may include by bare name.
GENERATED = {"vantor_version.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_includes(root):
    """Returns the files' includes under root, and the includes that leave it."""
    graph = {}
    outside = []
    for folder, _, names in os.walk(root):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                found = INCLUDE.findall(f.read())
            local = os.path.dirname(rel)
            targets = []
            for inc in found:
                for cand in (inc, os.path.normpath(os.path.join(local, inc))):
                    if not cand.startswith("..") and os.path.isfile(os.path.join(root, cand)):
                        targets.append(cand)
                        break
                else:
                    if inc not in GENERATED:
                        outside.append(rel + " -> " + inc)
            graph[rel] = targets
    return graph, outside


def find_cycle(graph):
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in graph.get(node, []):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                cycle = visit(nxt)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    os.chdir(top)
    graph, outside = read_includes("src")
    edges = {}
    for source, targets in graph.items():
        for target in targets:
            a, b = source.split("/")[0], target.split("/")[0]
            if a != b:
                edges.setdefault(a, {}).setdefault(b, set()).add(source + " -> " + target)
    print("Folders and the folders they include:")
    for a in sorted(edges):
        print("  %-9s -> %s" % (a, ", ".join(sorted(edges[a]))))
    both = sorted({tuple(sorted((a, b))) for a in edges for b in edges[a] if a in edges.get(b, {})})
    for a, b in both:
        print("Folders %s and %s include each other:" % (a, b))
        for line in sorted(edges[a][b] | edges[b][a]):
            print("    " + line)
    status = 0
    for a in sorted(edges):
        for b in sorted(edges[a]):
            if a not in ALLOWED or b not in ALLOWED[a]:
                status = 1
                print("Folder %s may not include %s:" % (a, b))
                for line in sorted(edges[a][b]):
                    print("    " + line)
    if outside:
        status = 1
        print("Files under src/ include what is not under src/ (each folder includes only src/):")
        for line in sorted(outside):
            print("    " + line)
    folders = sorted(name for name in os.listdir("src") if os.path.isdir(os.path.join("src", name)))
    for name in folders:
        if name not in ALLOWED:
            status = 1
            print("Folder %s has no entry in the allowed directions of scripts/include-graph.py" % name)
    cycle = find_cycle(graph)
    if cycle:
        print("A file includes itself through: " + " -> ".join(cycle))
        return 1
    if status == 0:
        print("Every include across folders goes an allowed way; no file reaches itself.")
    return status


if __name__ == "__main__":
    sys.exit(main())
