// The music as the capture's sound track: decoded in the encoder's format by
// the sound library's pull decoder and handed out in exact sample counts,
// looping at the end of the file as the player's stream does.
#include "soundtrack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/mem.h>
}

#include "audio/audio.h"
#include "common/fatal.h"
#include "soundlib/soundlib.h"

[[noreturn]] static void failMusic(const Soundtrack* t, SndResult result) {
  fprintf(stderr, "vantor-capture: cannot play the music file %s: %s\n", t->path, musicProblem(t->path, result));
  exitFatal(-1);
}

int musicSampleRate(const char* path) {
  SndDecoderFormat own = {0, -1, 0};
  SndDecoder* decoder = nullptr;
  if (sndDecoderCreate(nullptr, path, &own, &decoder) != SND_OK) return 0;
  SndDecoderInfo info = {};
  sndDecoderGetInfo(decoder, &info);
  sndDecoderRelease(decoder);
  return info.sampleRate;
}

// Queues `count` decoded samples, dropping what lies before the captured range.
static void storeSamples(Soundtrack* t, const uint8_t* const* planes, int count) {
  av_audio_fifo_write(t->fifo, (void**)planes, count);
  t->passSamples += count;
  int drop = (int)std::min<int64_t>(t->skipSamples, av_audio_fifo_size(t->fifo));
  av_audio_fifo_drain(t->fifo, drop);
  t->skipSamples -= drop;
}

// Queues `count` samples of silence.
static void storeSilence(Soundtrack* t, int count) {
  uint8_t** silence = nullptr;
  if (av_samples_alloc_array_and_samples(&silence, nullptr, t->channels, count, t->format, 0) < 0)
    failMusic(t, SND_ERR_OUT_OF_MEMORY);
  av_samples_set_silence(silence, 0, count, t->channels, t->format);
  av_audio_fifo_write(t->fifo, (void**)silence, count);
  av_freep(&silence[0]);
  av_freep(&silence);
}

// Queues at least `count` samples, starting the music over at its end; a
// pass that gives no sound at all is heard as silence.
static void fillSoundtrack(Soundtrack* t, int count) {
  while (av_audio_fifo_size(t->fifo) < count) {
    const uint8_t* const* planes = nullptr;
    int frames = 0;
    SndResult result = sndDecoderNext(t->decoder, &planes, &frames);
    if (result == SND_OK) {
      storeSamples(t, planes, frames);
      continue;
    }
    if (result != SND_ERR_FILE_EOF) failMusic(t, result);
    if (t->passSamples == 0) {
      storeSilence(t, count - av_audio_fifo_size(t->fifo));
      return;
    }
    result = sndDecoderRestart(t->decoder);
    if (result != SND_OK) failMusic(t, result);
    t->passSamples = 0;
  }
}

void openSoundtrack(Soundtrack* t, const char* path, int sampleRate, AVSampleFormat format, int channels,
                    int32_t startMs, int leadSamples) {
  *t = Soundtrack{};
  t->path = path;
  t->format = format;
  t->channels = channels;
  t->fifo = av_audio_fifo_alloc(format, channels, sampleRate);
  t->skipSamples = (int64_t)startMs * sampleRate / 1000 + leadSamples;
  SndDecoderFormat wanted = {sampleRate, format, channels};
  SndResult opened = sndDecoderCreate(nullptr, path, &wanted, &t->decoder);
  if (opened != SND_OK) failMusic(t, opened);
}

void takeSoundtrackSamples(Soundtrack* t, uint8_t** data, int count) {
  fillSoundtrack(t, count);
  av_audio_fifo_read(t->fifo, (void**)data, count);
}

// One sample scaled by `gain`, in its own format.
static void scaleSample(uint8_t* at, AVSampleFormat format, float gain) {
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: *at = (uint8_t)lrintf(128 + (*at - 128) * gain); break;
    case AV_SAMPLE_FMT_S16: *(int16_t*)at = (int16_t)lrintf(*(int16_t*)at * gain); break;
    case AV_SAMPLE_FMT_S32: *(int32_t*)at = (int32_t)llrint(*(int32_t*)at * (double)gain); break;
    case AV_SAMPLE_FMT_FLT: *(float*)at *= gain; break;
    case AV_SAMPLE_FMT_DBL: *(double*)at *= gain; break;
    default: break;
  }
}

void fadeSoundEnd(uint8_t** data, AVSampleFormat format, int channels, int64_t first, int count, int64_t total,
                  int sampleRate) {
  int64_t fadeSamples = (int64_t)soundFadeMs * sampleRate / 1000;
  int64_t fadeStart = total - fadeSamples;
  if (first + count <= fadeStart || fadeSamples <= 0) return;
  int bytes = av_get_bytes_per_sample(format);
  bool planar = av_sample_fmt_is_planar(format);
  for (int i = 0; i < count; i++) {
    int64_t n = first + i;
    if (n < fadeStart) continue;
    float gain = sndFadeGain(total - n, fadeSamples);
    for (int ch = 0; ch < channels; ch++) {
      uint8_t* at = planar ? data[ch] + (size_t)i * bytes : data[0] + ((size_t)i * channels + ch) * bytes;
      scaleSample(at, format, gain);
    }
  }
}

void closeSoundtrack(Soundtrack* t) {
  if (t->decoder) sndDecoderRelease(t->decoder);
  t->decoder = nullptr;
  if (t->fifo) av_audio_fifo_free(t->fifo);
  t->fifo = nullptr;
}
