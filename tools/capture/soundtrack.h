// soundtrack: the music as samples for the capture's sound track.
//
// Decodes the music file with the sound library's pull decoder, in the sound
// encoder's format, rate and channels. Demo time 0 is the start of the
// music; like the player's looping stream, the music starts over at its end,
// so any stretch of the show has its sound.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

struct SndDecoder;
struct AVAudioFifo;

struct Soundtrack {
  const char* path;
  SndDecoder* decoder;
  int64_t passSamples;   // samples the current pass over the file has given so far
  // What the encoder takes.
  AVSampleFormat format;
  int channels;
  AVAudioFifo* fifo;     // converted samples not yet taken
  int64_t skipSamples;   // samples still to drop before the captured range
};

// The music file's own sample rate, or 0 when it cannot be played.
int musicSampleRate(const char* path);

// Opens the music for a sound track that starts at demo time startMs, less
// `leadSamples` dropped besides (an encoder delay that the container cannot
// record). Prints a message and ends the process (status -1) when the file
// cannot be played.
void openSoundtrack(Soundtrack* track, const char* path, int sampleRate, AVSampleFormat format, int channels,
                    int32_t startMs, int leadSamples);

// Takes the next `count` samples into the planes of `data` (as the encoder's
// frame lays them out).
void takeSoundtrackSamples(Soundtrack* track, uint8_t** data, int count);

// Where the capture's sound stops (its last sample, `total`), it fades out
// over the player's fade time (audio.h) instead of stopping at full level,
// which clicks. Applies that fade to `count` samples that start at sample
// `first` of the track, in place, in any of FFmpeg's sample formats.
void fadeSoundEnd(uint8_t** data, AVSampleFormat format, int channels, int64_t first, int count, int64_t total,
                  int sampleRate);

// Releases everything the track holds, once the capture is done with it.
void closeSoundtrack(Soundtrack* track);
