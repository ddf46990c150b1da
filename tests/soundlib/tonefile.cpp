/*
 * Encodes a 440 Hz tone by taking frames from a MediaWriter, filling them sample by sample and
 * handing them back in time order. One flag, ok, carries the first failure to the end, so later
 * steps are skipped while the frame and the writer are still released.
 */
#include "tonefile.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "mediawriter.h"

namespace {

// One sample of the tone, in the encoder's sample format.
void putSample(AVFrame* frame, int index, int channel, double value) {
  bool planar = av_sample_fmt_is_planar((AVSampleFormat)frame->format);
  int channels = frame->ch_layout.nb_channels;
  // Planar formats keep each channel in its own plane. Packed ones interleave them in plane 0, so
  // with 2 channels, index 3 of channel 1 is slot 7.
  int plane = planar ? channel : 0;
  int slot = planar ? index : index * channels + channel;
  switch (frame->format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: ((int16_t*)frame->data[plane])[slot] = (int16_t)(value * 32767); break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P: ((int32_t*)frame->data[plane])[slot] = (int32_t)(value * 2147483647.0); break;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP: ((float*)frame->data[plane])[slot] = (float)value; break;
    default: break;
  }
}

}  // namespace

bool writeToneFile(const std::string& path, const char* container, const char* codecName, double seconds,
                   int sampleRate, int channels) {
  MediaWriter w;
  bool ok = openMediaWriter(&w, path.c_str(), container, false) &&
            addSoundTrack(&w, SoundTrackSpec{codecName, sampleRate, -1, channels, 48000 * channels, 0, true}) &&
            startMediaWriter(&w, nullptr);
  // Stays 0 after a failed start; the loop tests ok before anything else, so a zero step cannot
  // make it spin.
  int frameSize = ok ? soundFrameSamples(&w) : 0;
  // A last frame shorter than the rest, where the encoder takes it; else padded with silence.
  bool shortLast = ok && (w.sound->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
  int total = (int)(seconds * sampleRate);
  // With 10000 samples and frames of 4096, the last frame starts at 8192 and holds either 1808
  // samples or those plus 2288 of silence.
  for (int start = 0; ok && start < total; start += frameSize) {
    AVFrame* frame = allocSoundFrame(&w, shortLast ? std::min(frameSize, total - start) : frameSize);
    ok = frame != nullptr;
    for (int i = 0; ok && i < frame->nb_samples; i++)
      for (int c = 0; c < channels; c++)
        putSample(frame, i, c, start + i < total ? 0.1 * sin(2 * M_PI * 440.0 * (start + i) / sampleRate) : 0);
    if (ok) frame->pts = start;
    ok = ok && writeSoundFrame(&w, frame);
    // Runs on failure too, as the frame still belongs to this loop after writeSoundFrame.
    av_frame_free(&frame);
  }
  ok = ok && finishMediaWriter(&w);
  closeMediaWriter(&w);
  return ok;
}
