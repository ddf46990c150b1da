#!/usr/bin/env python3
"""Stages a show's data folder for the web page.

Copies the script and every file the player read into the stage folder, the
videos as their web copies: the same pictures, re-encoded to H.264 at a web
bitrate (the page's FFmpeg decodes H.264; the pictures are what the player
shows, one per 40 ms, so none is dropped or repeated); the backdrop's video
(slot 0, first seen at 28 s) goes beside the page as a late file, its
pictures outside the backdrop's windows black, and the stage holds an
all-black stand-in of it that the page plays until the late file came; so
do the pictures first drawn after the first seconds (the ones the music's
head plays over), each with a stand-in of one transparent pixel. The
music goes beside the page instead (--page), as the browser's decoder plays it: Opus,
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
import re
import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import zlib

# Bits per second of a web copy's pictures, over the whole file, in two
# passes so that the size is what is asked: the backdrop's pictures outside
# its windows are black and cost next to nothing, so the ones seen get about
# 280 kbit/s, the windows' first seconds three times that (the pictures after
# the black start from little); the default show's video then weighs 3.4 MB,
# its stills as near the native ones as at 200 kbit/s with twice the bits
# at the openings (see docs/web.md).
VIDEO_BITRATE = "180k"
VIDEO_ENCODING = ["-c:v", "libx264", "-preset", "slower", "-tune", "animation", "-b:v", VIDEO_BITRATE,
                  "-bf", "0", "-g", "250",
                  "-pix_fmt", "yuv420p", "-fps_mode", "passthrough"]
# Pictures kept either side of a window: a few for the rounding of the
# steps, and a second before it so that the encoder comes out of the black
# before the window opens.
BACKDROP_LEAD_PICTURES = 25
BACKDROP_MARGIN_PICTURES = 2
PICTURE_MS = 40               # the player shows picture k from demo time 40 k on
CONTAINERS = {".avi": "avi", ".mkv": "matroska", ".mp4": "mp4", ".mov": "mov"}

# The page's music: Opus at 96 kbit/s VBR (libopus's own rate for stereo,
# held transparent for most music; the default show's keeps every band's
# level within 0.25 dB of its MP3 up to 20 kHz, as at 112: see docs/web.md),
# kept to the show (it ends at 174 s) and a second more; the head is the
# first seconds, made only for a music long enough to need one.
# A music of more channels than two goes in as the player plays it, mixed
# down to stereo (Opus takes at most eight, and its rate would be spread thin).
MUSIC_ENCODING = ["-af", "aformat=channel_layouts=mono|stereo",
                  "-c:a", "libopus", "-b:a", "96k", "-vbr", "on", "-application", "audio"]
SHOW_END_SECONDS = 174
MUSIC_SECONDS = SHOW_END_SECONDS + 1
HEAD_SECONDS = 10
HEAD_AFTER_SECONDS = 45

# The pictures the show first draws this late or later go beside the page
# and come after its start prompt, with a stand-in in the stage until then:
# the prompt waits only for what the music's head plays over.
LATE_PICTURE_MS = HEAD_SECONDS * 1000
NEVER_MS = 1 << 31


def refuse(path, why):
    """One line naming the file, in the player's manner, and status 1."""
    name = os.fsdecode(path).encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")
    print(f"build-web: {name}: {why}", file=sys.stderr)
    sys.exit(1)


def loaded_files(listing):
    """(kind, first ms drawn or -1, path) for every entry of a `vantor-loadcheck --files` listing, paths as bytes."""
    with open(listing, "rb") as f:
        entries = f.read().split(b"\0")
    files = []
    for entry in entries[:-1]:
        kind, first, path = entry.split(b"\t", 2)
        files.append((kind.decode("ascii"), int(first), path))
    return files


def first_drawn(files):
    """The first demo time (ms) each picture file is drawn, over every slot it fills; None for a
    file that is not a picture in all of them; a very late time for one never drawn."""
    first = {}
    for kind, ms, path in files:
        if kind == "music":
            continue
        seen = first.get(path, NEVER_MS)
        first[path] = None if kind != "picture" or seen is None else min(seen, ms if ms >= 0 else NEVER_MS)
    return first


def transparent_pixel_png():
    """A PNG of one RGBA pixel, all zero: a late picture's stand-in draws nothing over what is under it."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\0\0\0\0\0")) + chunk(b"IEND", b""))


def picture_count(source):
    """How many packets the first video stream of `source` holds (None when FFmpeg cannot read it)."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size",
                            "-of", "csv=p=0", source], capture_output=True)
    return len(probe.stdout.split()) if probe.returncode == 0 else None


def backdrop_windows():
    """The backdrop's windows of demo time [(first, last) ms], read from the player's timeline."""
    timeline = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "common", "timeline.h")
    try:
        with open(timeline) as f:
            m = re.search(r"backdropSpans\[\d+\]\s*=\s*\{((?:\s*\{\s*\d+\s*,\s*\d+\s*\},?)+)\s*\}", f.read())
    except OSError:
        return None
    if not m:
        return None
    return [(int(a), int(b)) for a, b in re.findall(r"\{\s*(\d+)\s*,\s*(\d+)\s*\}", m.group(1))]


def opening_zones(windows):
    """x264 zones that give each window's first seconds three times the bits:
    the pictures after the black start from little."""
    return "zones=" + "/".join(f"{max(0, a // PICTURE_MS - BACKDROP_LEAD_PICTURES)},"
                               f"{a // PICTURE_MS + 75},b=3.0" for a, b in windows)


def blackout_filter(windows, everything=False):
    """The filter that paints the pictures nobody sees black (every picture with `everything`)."""
    box = "drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill"
    if everything:
        return box
    kept = "+".join(f"between(n,{max(0, a // PICTURE_MS - BACKDROP_LEAD_PICTURES)},"
                    f"{b // PICTURE_MS + BACKDROP_MARGIN_PICTURES})" for a, b in windows)
    return f"{box}:enable='not({kept})'"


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


def web_copy(source, videos, picture_filter=None, container=None, zones=None):
    """The web copy of video `source` (its pictures through `picture_filter`), encoded once per content."""
    container = container or CONTAINERS.get(os.path.splitext(source)[1].lower(), "matroska")
    filters = ["-vf", picture_filter] if picture_filter else []
    if zones:
        filters += ["-x264-params", zones]
    copy = os.path.join(videos, file_digest(source, " ".join(VIDEO_ENCODING + filters)) + "." + container)
    if not os.path.exists(copy):
        os.makedirs(videos, exist_ok=True)
        print(f"build-web: web copy of {source} (H.264, {VIDEO_BITRATE}bit/s)", flush=True)
        temp = copy + ".part"
        passes = os.path.join(videos, "passes-" + os.path.basename(copy))
        common = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source, "-map", "0:v:0", "-an",
                  *filters, *VIDEO_ENCODING, "-passlogfile", passes]
        made = subprocess.run([*common, "-pass", "1", "-f", "null", "-"], capture_output=True)
        if made.returncode == 0:
            made = subprocess.run([*common, "-pass", "2", "-f", container, temp], capture_output=True)
        for leftover in (passes + "-0.log", passes + "-0.log.mbtree"):
            if os.path.exists(leftover):
                os.remove(leftover)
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
    parser.add_argument("--describe", required=True, help="JSON of the page's music and late files goes there")
    a = parser.parse_args()
    music = {}
    late = []
    windows = backdrop_windows()
    shutil.rmtree(a.stage, ignore_errors=True)
    os.makedirs(a.stage)
    script = os.path.join(a.data, "demo.script")
    if not os.path.isfile(script):
        # The player would run on its built-in settings; a page of that is no one's show.
        refuse(script, "not a regular file: the page needs the show's script")
    shutil.copyfile(script, os.path.join(a.stage, "demo.script"))
    data = b"data" + os.sep.encode()
    files = loaded_files(a.files)
    # The textures come in slot order (the player loads them statement by
    # statement, the music last): slot 0 is the backdrop.
    textures = [listed for kind, _, listed in files if kind != "music"]
    drawn_first = first_drawn(files)
    for kind, _, listed in files:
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
        if kind != "video":
            first = drawn_first[listed]
            if first is None or first < LATE_PICTURE_MS:
                shutil.copyfile(source, target)
                continue
            name = f"late-{len(late)}.png"
            shutil.copyfile(source, os.path.join(a.page, name))
            with open(target, "wb") as f:
                f.write(transparent_pixel_png())
            late.append({"path": path, "fsPath": "/data/" + rel.replace(os.sep, "/"), "file": name,
                         "firstMs": first})
            continue
        # The backdrop (slot 0) is first seen at 28 s: the page loads it after
        # its start prompt and meanwhile plays a copy of it all black, the same
        # pictures at the same times, that weighs next to nothing.
        backdrop = windows and textures and textures[0] == listed and textures.count(listed) == 1
        if not backdrop:
            shutil.copyfile(web_copy(source, a.videos), target)
            continue
        # Both in Matroska, whatever the source's container: its black pictures
        # cost half of AVI's, and both must stamp the pictures alike.
        name = f"late-{len(late)}.mkv"
        shutil.copyfile(web_copy(source, a.videos, blackout_filter(windows), "matroska", opening_zones(windows)),
                        os.path.join(a.page, name))
        shutil.copyfile(web_copy(source, a.videos, blackout_filter(windows, everything=True), "matroska"), target)
        late.append({"path": path, "fsPath": "/data/" + rel.replace(os.sep, "/"), "file": name,
                     "firstMs": windows[0][0]})
    # The page fetches them in this order: the one needed first, first. Their
    # sizes let it tell a file that came short or changed from the one staged.
    late.sort(key=lambda f: f["firstMs"])
    for f in late:
        f["bytes"] = os.path.getsize(os.path.join(a.page, f["file"]))
    with open(a.describe, "w") as f:
        json.dump({"music": music or None, "late": late}, f)


if __name__ == "__main__":
    main()
