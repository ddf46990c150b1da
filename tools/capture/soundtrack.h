// soundtrack: the music as samples for the capture's sound track.
//
// Decodes the music file with libavformat/libavcodec and converts it with
// libswresample to the sound encoder's format, rate and channels. Demo time 0
// is the start of the music; like the player's looping stream, the music
// starts over at its end, so any stretch of the show has its sound.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct AVAudioFifo;

struct Soundtrack {
  const char* path;
  AVFormatContext* input;
  AVCodecContext* decoder;
  int streamIndex;
  SwrContext* resampler;
  AVFrame* decoded;
  AVPacket* packet;
  bool passEnded;        // the current pass over the file has given all it has
  int64_t passSamples;   // samples the current pass has given so far
  // What the encoder takes.
  int sampleRate;
  AVSampleFormat format;
  AVChannelLayout layout;
  AVAudioFifo* fifo;     // converted samples not yet taken
  int64_t skipSamples;   // samples still to drop before the captured range
};

// Opens the music for a sound track that starts at demo time startMs, less
// `leadSamples` dropped besides (an encoder delay that the container cannot
// record). Prints a message and ends the process (status -1) when the file
// cannot be read.
void openSoundtrack(Soundtrack* track, const char* path, int sampleRate, AVSampleFormat format,
                    const AVChannelLayout* layout, int32_t startMs, int leadSamples);

// Takes the next `count` samples into the planes of `data` (as the encoder's
// frame lays them out).
void takeSoundtrackSamples(Soundtrack* track, uint8_t** data, int count);

// Releases everything the track holds, once the capture is done with it.
void closeSoundtrack(Soundtrack* track);
