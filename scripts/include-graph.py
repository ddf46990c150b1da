#!/usr/bin/env python3
"""Prints how the folders of src/ include each other, and any pair of files
that include each other (directly or through other files of src/).

Run from the top of the repository: python3 scripts/include-graph.py
Exit status 1 when a file reaches itself through its includes."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_includes(root):
    graph = {}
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
                    if os.path.exists(os.path.join(root, cand)):
                        targets.append(cand)
                        break
            graph[rel] = targets
    return graph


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
    graph = read_includes("src")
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
    cycle = find_cycle(graph)
    if cycle:
        print("A file includes itself through: " + " -> ".join(cycle))
        return 1
    print("No file reaches itself through its includes.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
