// The pull decoder's blocks copied into planar float frames.
#include "musicframes.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

// A failure after the decoder opens leaves it in `m`, so closeMusicFrames must still be called.
SndResult openMusicFrames(MusicFrames* m, const char* path, int channels) {
  *m = MusicFrames{};
  const SndDecoderFormat ownRate = {0, AV_SAMPLE_FMT_FLTP, channels};
  const SndResult opened = sndDecoderCreate(nullptr, path, &ownRate, &m->decoder);
  if (opened != SND_OK) return opened;
  SndDecoderInfo info{};
  sndDecoderGetInfo(m->decoder, &info);
  m->sampleRate = info.sampleRate;
  m->channels = channels ? channels : info.channels;
  m->frame = av_frame_alloc();
  return m->frame ? SND_OK : SND_ERR_OUT_OF_MEMORY;
}

SndResult nextMusicFrame(MusicFrames* m) {
  const uint8_t* const* planes = nullptr;
  int count = 0;
  const SndResult next = sndDecoderNext(m->decoder, &planes, &count);
  // At the end or on a fault the previous block stays in `m->frame` untouched.
  if (next != SND_OK) return next;
  AVFrame* frame = m->frame;
  // Drops the last block's buffer and resets every field, so format, rate and layout are set again
  // before av_frame_get_buffer, which sizes the planes from them.
  av_frame_unref(frame);
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->sample_rate = m->sampleRate;
  frame->nb_samples = count;
  // The total before this block: after blocks of 1000 and 500 samples, the third starts at 1500.
  frame->pts = m->samples;
  av_channel_layout_default(&frame->ch_layout, m->channels);
  if (av_frame_get_buffer(frame, 0) < 0) return SND_ERR_OUT_OF_MEMORY;
  for (int c = 0; c < m->channels; c++) memcpy(frame->data[c], planes[c], (size_t)count * sizeof(float));
  m->samples += count;
  return SND_OK;
}

void closeMusicFrames(MusicFrames* m) {
  av_frame_free(&m->frame);
  // The decoder is null when opening failed early or after an earlier close.
  if (m->decoder) sndDecoderRelease(m->decoder);
  *m = MusicFrames{};
}
