#!/usr/bin/env python3
"""Stages a show's data folder for the web page.

Copies the script and every file the player read into the stage folder, the
videos as their web copies: the same pictures, re-encoded to H.264 at a web
bitrate (the page's FFmpeg decodes H.264; the pictures are what the player
shows, one per 40 ms, so none is dropped or repeated). The music goes
beside the page instead (--page), as the browser's decoder plays it: Opus,
cut to the show's length (a music shorter than the show stays whole: it
loops), with its first seconds as a file of their own so that the first
note need not wait for the whole. --describe writes what the page needs to
know of it as JSON. Web copies are kept by the source file's hash, so an
unchanged file is encoded once.

The files come from `vantor-loadcheck --files` (the player's own loading):
this script reads no script. A show no page can hold is refused with one
line naming the file.
"""
import json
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

# The page's music: Opus at about the quality of a 256 kbit/s MP3, kept to
# the show (it ends at 174 s) and a second more; the head is the first
# seconds, made only for a music long enough to need one.
MUSIC_ENCODING = ["-c:a", "libopus", "-b:a", "128k", "-vbr", "on", "-application", "audio"]
SHOW_END_SECONDS = 174
MUSIC_SECONDS = SHOW_END_SECONDS + 1
HEAD_SECONDS = 20
HEAD_AFTER_SECONDS = 45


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


def file_digest(source, extra):
    digest = hashlib.sha256()
    with open(source, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    digest.update(extra.encode())
    return digest.hexdigest()[:24]


def seconds_of(source):
    """The file's duration by ffprobe, or None."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", source],
                           capture_output=True, text=True)
    try:
        return float(probe.stdout.strip())
    except ValueError:
        return None


def encode_music(source, name, seconds, target):
    """Encodes `seconds` of `source` into Opus at `target`; exits with the file named when it cannot."""
    temp = target + ".part"
    done = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source, "-map", "0:a:0", "-vn",
                           "-t", f"{seconds:.3f}", *MUSIC_ENCODING, "-f", "ogg", temp],
                          capture_output=True, text=True)
    if done.returncode != 0 or not os.path.getsize(temp):
        why = (done.stderr.strip().splitlines() or ["no sound came out"])[-1]
        print(f"build-web: {name}: cannot be made into the page's music (Opus): {why}", file=sys.stderr)
        sys.exit(1)
    os.replace(temp, target)


def web_music(source, name, cache, page):
    """The page's music for `source`, into folder `page`; answers its description."""
    seconds = seconds_of(source)
    if seconds is None or seconds <= 0:
        print(f"build-web: {name}: its length cannot be read (ffprobe)", file=sys.stderr)
        sys.exit(1)
    seconds = min(seconds, MUSIC_SECONDS)
    key = file_digest(source, " ".join(MUSIC_ENCODING) + f" {seconds:.3f} {HEAD_SECONDS}")
    os.makedirs(cache, exist_ok=True)
    whole = os.path.join(cache, key + ".opus")
    head = os.path.join(cache, key + "-head.opus")
    with_head = seconds > HEAD_AFTER_SECONDS
    if not os.path.exists(whole):
        print(f"build-web: the page's music from {name} (Opus, {seconds:.1f} s)", flush=True)
        encode_music(source, name, seconds, whole)
    if with_head and not os.path.exists(head):
        encode_music(source, name, HEAD_SECONDS, head)
    shutil.copyfile(whole, os.path.join(page, "music.opus"))
    described = {"path": name, "file": "music.opus", "head": None, "seconds": seconds}
    if with_head:
        shutil.copyfile(head, os.path.join(page, "music-head.opus"))
        described["head"] = "music-head.opus"
    return described


def web_copy(source, videos):
    """The web copy of video `source`, encoded once per content."""
    container = CONTAINERS.get(os.path.splitext(source)[1].lower(), "matroska")
    copy = os.path.join(videos, file_digest(source, " ".join(VIDEO_ENCODING)) + "." + container)
    if not os.path.exists(copy):
        os.makedirs(videos, exist_ok=True)
        print(f"build-web: web copy of {source} (H.264, {VIDEO_BITRATE}bit/s)", flush=True)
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
    parser.add_argument("--page", required=True, help="the page's folder: the music goes there")
    parser.add_argument("--describe", required=True, help="JSON of the page's music goes there")
    a = parser.parse_args()
    music = {}
    shutil.rmtree(a.stage, ignore_errors=True)
    os.makedirs(a.stage)
    script = os.path.join(a.data, "demo.script")
    if not os.path.isfile(script):
        # The player would run on its built-in settings; a page of that is no one's show.
        refuse(script, "not a regular file: the page needs the show's script")
    shutil.copyfile(script, os.path.join(a.stage, "demo.script"))
    data = b"data" + os.sep.encode()
    for kind, listed in loaded_files(a.files):
        # The page holds the data folder only, and its file system knows names as text.
        rel = os.path.normpath(listed)
        if not rel.startswith(data):
            refuse(listed, "outside data/, not in the page")
        try:
            path = listed.decode("utf-8")
            rel = rel[len(data):].decode("utf-8")
        except UnicodeDecodeError:
            refuse(listed, "a name that is not UTF-8 cannot go into the page; rename it")
        source = os.path.join(a.data, rel)
        target = os.path.join(a.stage, rel)
        if kind == "music":
            music = web_music(source, path, a.videos, a.page)  # the one the player plays
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.exists(target):
            continue
        shutil.copyfile(web_copy(source, a.videos) if kind == "video" else source, target)
    with open(a.describe, "w") as f:
        json.dump(music, f)


if __name__ == "__main__":
    main()
