#!/usr/bin/env python3
"""Stages a show's data folder for the web page.

Copies the script and every file the player read into the stage folder, the
videos as their web copies: the same pictures, re-encoded to H.264 at a web
bitrate (the page's FFmpeg decodes H.264; the pictures are what the player
shows, one per 40 ms, so none is dropped or repeated). Web copies are kept
by the source file's hash, so an unchanged video is encoded once.

The files come from `vantor-loadcheck --files` (the player's own loading):
this script reads no script. Names are bytes, as the player takes them.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys

# Bits per second of a web copy's pictures; the default show's video then
# weighs about 8 MB, keeping the whole page under 20 MB.
VIDEO_BITRATE = "360k"
VIDEO_ENCODING = ["-c:v", "libx264", "-preset", "medium", "-b:v", VIDEO_BITRATE, "-bf", "0", "-g", "250",
                  "-pix_fmt", "yuv420p", "-fps_mode", "passthrough"]
CONTAINERS = {".avi": "avi", ".mkv": "matroska", ".mp4": "mp4", ".mov": "mov"}


def refuse(path, why):
    """One line naming the file, in the player's manner, and status 1."""
    name = os.fsdecode(path).encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")
    print(f"build-web: {name}: {why}", file=sys.stderr)
    sys.exit(1)


def loaded_files(listing):
    """(kind, path) for every entry of a `vantor-loadcheck --files` listing, paths as bytes."""
    with open(listing, "rb") as f:
        entries = f.read().split(b"\0")
    files = []
    for entry in entries[:-1]:
        kind, _, path = entry.partition(b"\t")
        files.append((kind.decode("ascii"), path))
    return files


def picture_count(source):
    """How many packets the first video stream of `source` holds (None when FFmpeg cannot read it)."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size",
                            "-of", "csv=p=0", source], capture_output=True)
    return len(probe.stdout.split()) if probe.returncode == 0 else None


def web_copy(source, videos):
    """The web copy of video `source` (a path as bytes), encoded once per content."""
    digest = hashlib.sha256()
    with open(source, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    digest.update(" ".join(VIDEO_ENCODING).encode())
    container = CONTAINERS.get(os.fsdecode(os.path.splitext(source)[1]).lower(), "matroska")
    copy = os.path.join(videos, digest.hexdigest()[:24] + "." + container)
    if not os.path.exists(copy):
        os.makedirs(videos, exist_ok=True)
        print(f"build-web: web copy of {os.fsdecode(source)} (H.264, {VIDEO_BITRATE}bit/s)", flush=True)
        temp = copy + ".part"
        made = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source, "-map", "0:v:0",
                               "-an", *VIDEO_ENCODING, "-f", container, temp], capture_output=True)
        if made.returncode != 0:
            if os.path.exists(temp):
                os.remove(temp)
            if picture_count(source) == 0:
                refuse(source, "the video holds no pictures, so no web copy of it can be made")
            said = made.stderr.decode("utf-8", "backslashreplace").strip().splitlines()
            refuse(source, "FFmpeg cannot make its web copy" + (f" ({said[-1]})" if said else ""))
        os.replace(temp, copy)
    return copy


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--files", required=True, help="the listing of vantor-loadcheck --files")
    parser.add_argument("--stage", required=True)
    parser.add_argument("--videos", required=True)
    a = parser.parse_args()
    shutil.rmtree(a.stage, ignore_errors=True)
    os.makedirs(a.stage)
    script = os.path.join(a.data, "demo.script")
    if not os.path.isfile(script):
        # The player would run on its built-in settings; a page of that is no one's show.
        refuse(script, "not a regular file: the page needs the show's script")
    shutil.copyfile(script, os.path.join(a.stage, "demo.script"))
    data = b"data" + os.sep.encode()
    for kind, path in loaded_files(a.files):
        # The page holds the data folder only.
        rel = os.path.normpath(path)
        if not rel.startswith(data):
            refuse(path, "outside data/, not in the page")
        try:
            rel.decode("utf-8")
        except UnicodeDecodeError:
            # The page's file system knows names as text only.
            refuse(path, "a name that is not UTF-8 cannot go into the page; rename it")
        source = os.path.join(os.fsencode(a.data), rel[len(data):])
        target = os.path.join(os.fsencode(a.stage), rel[len(data):])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.exists(target):
            continue
        shutil.copyfile(web_copy(source, a.videos) if kind == "video" else source, target)


if __name__ == "__main__":
    main()
