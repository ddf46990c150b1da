#!/usr/bin/env python3
"""Checks the links between the project's documents: every relative link of
README.md and docs/*.md names a file that exists and, after a '#', a heading
of that file (as the repository's web view makes anchors of headings).

Usage: doc-links.py [ROOT]   (default: the repository above this script)
Prints each broken link as FILE:LINE: and exits 1 when there is one."""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
link = re.compile(r"\]\(([^)\s#]*)(#[^)\s]*)?\)")


def anchors(path):
    """The anchors of a Markdown file's headings, outside fenced code."""
    found, fenced = set(), False
    for line in open(path, encoding="utf-8"):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"#{1,6} ", line):
            text = line.lstrip("#").strip().lower()
            found.add(re.sub(r"[^\w\- ]", "", text).replace(" ", "-"))
    return found


documents = [os.path.join(root, "README.md")]
docs = os.path.join(root, "docs")
if os.path.isdir(docs):
    documents += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
broken = 0
for document in documents:
    if not os.path.exists(document):
        continue
    fenced = False
    for number, line in enumerate(open(document, encoding="utf-8"), 1):
        if line.startswith("```"):
            fenced = not fenced
        if fenced:
            continue
        for match in link.finditer(line):
            target, anchor = match.group(1), match.group(2)
            if re.match(r"[a-z]+:", target):
                continue  # http:, mailto: ...
            path = os.path.normpath(os.path.join(os.path.dirname(document), target)) if target else document
            name = os.path.relpath(document, root)
            if not os.path.exists(path):
                print(f"{name}:{number}: {target}: no such file")
                broken += 1
            elif anchor and path.endswith(".md") and anchor[1:] not in anchors(path):
                print(f"{name}:{number}: {target}{anchor}: no such heading in {os.path.relpath(path, root)}")
                broken += 1
sys.exit(1 if broken else 0)
