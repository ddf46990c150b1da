#!/usr/bin/env python3
"""Writes the page's index.html from its template: the show's name on the
title and the start screen (@TITLE@), and what the page holds of the music
and the files it loads after the prompt (the JSON of stage.py --describe),
at /*@SHOW@*/null."""
import argparse
import html
import json


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--template", required=True)
    parser.add_argument("--title", required=True)
    parser.add_argument("--music", required=True)
    parser.add_argument("--out", required=True)
    a = parser.parse_args()
    title = a.title.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
    with open(a.template, encoding="utf-8") as f:
        page = f.read()
    with open(a.music, encoding="utf-8") as f:
        described = json.load(f)
    # Inside a script element only "</" could end it early.
    described = json.dumps({"title": title, **described}).replace("</", "<\\/")
    page = page.replace("@TITLE@", html.escape(title)).replace("/*@SHOW@*/null", described)
    with open(a.out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
