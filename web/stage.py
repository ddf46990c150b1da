#!/usr/bin/env python3
"""Stages a show's data folder for the web page.

Copies the script and every file it names under data/ into the stage folder,
the videos as their web copies: the same pictures, re-encoded to H.264 at a
web bitrate (the page's FFmpeg decodes H.264; the pictures are what the
player shows, one per 40 ms, so none is dropped or repeated). Web copies are
kept by the source file's hash, so an unchanged video is encoded once.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys

# Bits per second of a web copy's pictures; the default show's video then
# weighs about 8 MB, keeping the whole page under 20 MB.
VIDEO_BITRATE = "360k"
VIDEO_ENCODING = ["-c:v", "libx264", "-preset", "medium", "-b:v", VIDEO_BITRATE, "-bf", "0", "-g", "250",
                  "-pix_fmt", "yuv420p", "-fps_mode", "passthrough"]
CONTAINERS = {".avi": "avi", ".mkv": "matroska", ".mp4": "mp4", ".mov": "mov"}


def script_statements(text):
    """The script's statements as the player cuts them: ';' ends one, '#' starts a comment, quotes protect."""
    statements, current, quoted, comment = [], [], False, False
    for ch in text:
        if comment:
            if ch == "\n":
                comment = False
            continue
        if ch == "'":
            quoted = not quoted
        elif ch == "#" and not quoted:
            comment = True
            continue
        elif ch == ";" and not quoted:
            statements.append("".join(current))
            current = []
            continue
        current.append(ch)
    return statements


def named_files(script_text):
    """(path, is_video) for every file the script names."""
    files = []
    for s in script_statements(script_text):
        m = re.search(r"Load(PNG|AVI)\s*\(\s*'([^']*)'\s*\)", s)
        if m:
            files.append((m.group(2), m.group(1) == "AVI"))
            continue
        m = re.match(r"\s*set\s+music\s*=\s*'([^']*)'", s)
        if m:
            files.append((m.group(1), False))
    return files


def web_copy(source, videos):
    """The web copy of video `source`, encoded once per content."""
    digest = hashlib.sha256()
    with open(source, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    digest.update(" ".join(VIDEO_ENCODING).encode())
    container = CONTAINERS.get(os.path.splitext(source)[1].lower(), "matroska")
    copy = os.path.join(videos, digest.hexdigest()[:24] + "." + container)
    if not os.path.exists(copy):
        os.makedirs(videos, exist_ok=True)
        print(f"build-web: web copy of {source} (H.264, {VIDEO_BITRATE}bit/s)", flush=True)
        temp = copy + ".part"
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source, "-map", "0:v:0", "-an",
                        *VIDEO_ENCODING, "-f", container, temp], check=True)
        os.replace(temp, copy)
    return copy


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--stage", required=True)
    parser.add_argument("--videos", required=True)
    a = parser.parse_args()
    shutil.rmtree(a.stage, ignore_errors=True)
    os.makedirs(a.stage)
    script = os.path.join(a.data, "demo.script")
    with open(script, encoding="latin-1") as f:
        text = f.read()
    shutil.copyfile(script, os.path.join(a.stage, "demo.script"))
    for path, is_video in named_files(text):
        # The page holds the data folder only; the loading check has refused
        # anything else already.
        rel = os.path.normpath(path)
        if not rel.startswith("data" + os.sep):
            print(f"build-web: {path}: outside data/, not in the page", file=sys.stderr)
            sys.exit(1)
        source = os.path.join(a.data, rel[len("data" + os.sep):])
        target = os.path.join(a.stage, rel[len("data" + os.sep):])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.exists(target):
            continue
        shutil.copyfile(web_copy(source, a.videos) if is_video else source, target)


if __name__ == "__main__":
    main()
