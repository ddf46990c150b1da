// musicframes: a music file as the player hears it (the sound library's pull
// decoder), in planar float at the file's own rate, one FFmpeg frame per
// block, for meters and measurements.
#pragma once

#include <cstdint>

#include "soundlib/soundlib.h"

struct AVFrame;

struct MusicFrames {
  SndDecoder* decoder;
  int sampleRate;
  int channels;
  AVFrame* frame;   // the latest block; pts counts samples from the start
  int64_t samples;  // read so far
};

// Opens `path` with `channels` channels (0: the file's own); the sound library's result.
SndResult openMusicFrames(MusicFrames* m, const char* path, int channels);

// Reads the next block into `m->frame`: SND_OK, SND_ERR_FILE_EOF at the end,
// another code on a fault.
SndResult nextMusicFrame(MusicFrames* m);

// Releases what the reader holds (safe after a failed open).
void closeMusicFrames(MusicFrames* m);
