/*
 * Turns a music file into loudness figures, a mono mix or an AAC copy that is measured in turn.
 * One helper decodes the file and hands each frame to a callback, which does its setup on the
 * first frame because rate and channels are known only then. The captured measurement writes its
 * scratch file and passes it to the plain measurement, so both results come from the same meter.
 * The averaging and onset functions work only on these results; no state is kept here between
 * calls.
 */
#include "data_support.h"

#include "loudness.h"
#include "mediawriter.h"
#include "musicframes.h"
#include "soundlib/soundlib.h"
#include "support.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

std::string sourceDir() {
  const char* dir = getenv("VANTOR_SOURCE_DIR");
  return dir ? dir : ".";
}

void inSourceDir(const std::function<void()>& body) { inDirectory(sourceDir(), body); }

// The music decoded by the sound library's pull decoder, as the player hears
// it but in planar float at the file's own rate and channels, one frame per
// block to `take`; false when it cannot be read.
static bool decodeFloatFrames(const std::string& path, const std::function<void(AVFrame*)>& take) {
  // The level is process-wide and stays set after the return.
  av_log_set_level(AV_LOG_ERROR);  // the decoder talks at info and warning level
  MusicFrames music;
  if (openMusicFrames(&music, path.c_str(), 0) != SND_OK) {
    closeMusicFrames(&music);
    return false;
  }
  while (nextMusicFrame(&music) == SND_OK) take(music.frame);
  closeMusicFrames(&music);
  return true;
}

MusicMeasure measureMusicAsCaptured(const std::string& path, const std::string& scratch) {
  MediaWriter w{};
  bool ok = openMediaWriter(&w, scratch.c_str(), "adts", true);
  AVAudioFifo* fifo = nullptr;
  AVFrame* block = nullptr;
  const bool read = ok && decodeFloatFrames(path, [&](AVFrame* frame) {
    // Decoding cannot be stopped from here: after a failure the remaining frames are passed over.
    if (!ok) return;
    if (!w.sound) {
      const SoundTrackSpec aac = {"aac", frame->sample_rate, -1, frame->ch_layout.nb_channels, 192000, 1, false};
      ok = addSoundTrack(&w, aac) && startMediaWriter(&w, nullptr);
      fifo = ok ? av_audio_fifo_alloc(w.sound->sample_fmt, frame->ch_layout.nb_channels, 4096) : nullptr;
      block = ok ? allocSoundFrame(&w, soundFrameSamples(&w)) : nullptr;
      // The FIFO copies samples without converting them, so decoder and encoder must agree on the
      // format.
      ok = ok && fifo && block && (AVSampleFormat)frame->format == w.sound->sample_fmt;
      if (!ok) return;
    }
    av_audio_fifo_write(fifo, (void**)frame->data, frame->nb_samples);
    // Decoded frames and encoder blocks differ in size: with 1152 samples in and blocks of 1024,
    // one block goes out and 128 samples wait for the next frame.
    while (ok && av_audio_fifo_size(fifo) >= block->nb_samples) {
      // The encoder may still hold the previous block's buffers, which must not be overwritten.
      ok = av_frame_make_writable(block) >= 0 && av_audio_fifo_read(fifo, (void**)block->data, block->nb_samples) >= 0;
      block->pts = block->pts == AV_NOPTS_VALUE ? 0 : block->pts + block->nb_samples;
      ok = ok && writeSoundFrame(&w, block);
    }
  });
  ok = ok && read && finishMediaWriter(&w);
  closeMediaWriter(&w);
  av_audio_fifo_free(fifo);
  av_frame_free(&block);
  // Measured only once the writer is closed, so that the file is complete on disk.
  MusicMeasure out = ok ? measureMusic(scratch) : MusicMeasure{false, 0, -120, -200, 0, {}};
  remove(scratch.c_str());
  return out;
}

MusicMeasure measureMusic(const std::string& path) {
  MusicMeasure out{false, 0, -120, -200, 0, {}};
  LoudnessMeter meter{};
  LoudnessFigures figures{-120, -200, {}};
  bool meterOpen = false;
  int64_t samples = 0;
  int rate = 0;
  bool read = decodeFloatFrames(path, [&](AVFrame* frame) {
    if (!meterOpen) meterOpen = openLoudnessMeter(&meter, frame->sample_rate, frame->format, &frame->ch_layout, true);
    for (int c = 0; c < frame->ch_layout.nb_channels; c++)
      for (int i = 0; i < frame->nb_samples; i++)
        out.samplePeak = std::max(out.samplePeak, (double)std::fabs(((const float*)frame->data[c])[i]));
    samples += frame->nb_samples;
    rate = frame->sample_rate;
    if (meterOpen) feedLoudnessMeter(&meter, frame, &figures);
  });
  if (meterOpen) feedLoudnessMeter(&meter, nullptr, &figures);
  closeLoudnessMeter(&meter);
  out.integratedLufs = figures.integratedLufs;
  out.truePeakDb = figures.truePeakDb;
  out.momentaryLufs = figures.momentaryLufs;
  // The rate is still 0 when no frame arrived.
  out.seconds = rate ? double(samples) / rate : 0;
  out.ok = read && meterOpen;
  return out;
}

// Averages energies, not decibels: -20 and -10 LUFS give 0.055, or -12.6, not -15. Without a
// window in range the result is -120.
double meanLoudness(const MusicMeasure& m, double from, double to) {
  double energy = 0;
  int count = 0;
  for (size_t i = 0; i < m.momentaryLufs.size(); i++) {
    const double end = (i + 1) * 0.1;
    // The tolerance keeps windows ending exactly on a limit, as multiples of 0.1 are inexact.
    if (end < from - 1e-6 || end > to + 1e-6) continue;
    energy += std::pow(10.0, m.momentaryLufs[i] / 10);
    count++;
  }
  return count ? 10 * std::log10(energy / count) : -120;
}

MonoMusic decodeMono(const std::string& path) {
  MonoMusic out{0, {}};
  decodeFloatFrames(path, [&](AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    out.rate = frame->sample_rate;
    for (int i = 0; i < frame->nb_samples; i++) {
      float sum = 0;
      for (int c = 0; c < channels; c++) sum += ((const float*)frame->data[c])[i];
      out.samples.push_back(sum / float(channels));
    }
  });
  return out;
}

Onset strongestOnsetNear(const MonoMusic& music, double cue, double reach) {
  // 220 samples at 44100 Hz. The rate must be at least 200, so music that failed to decode (rate
  // 0) must not get here.
  const size_t frame = size_t(music.rate / 200);  // about 5 ms
  auto frameAt = [&](double seconds) { return long(std::floor(seconds * music.rate / double(frame))); };
  // Ten extra frames in front supply the history and one behind the look-ahead. At 44100 Hz, cue
  // 2.0 and reach 0.1 load frames 370 to 421 and score 380 to 420.
  const long first = std::max(0L, frameAt(cue - reach) - 10), last = frameAt(cue + reach) + 1;
  std::vector<double> energy(size_t(last - first + 1), 0.0);
  for (size_t k = 0; k < energy.size(); k++)
    for (size_t i = (size_t(first) + k) * frame; i < (size_t(first) + k + 1) * frame && i < music.samples.size(); i++)
      energy[k] += double(music.samples[i]) * music.samples[i];
  // The rise of the next 10 ms over the 50 ms before; the first frame that
  // comes within 1.5 dB of the strongest rise is the onset (a low note swings
  // within its period, so later frames of one onset may rise a little more).
  std::vector<double> rise(energy.size(), -1e9);
  double strongest = -1e9;
  for (size_t k = 10; k + 1 < energy.size(); k++) {
    double before = 0;
    for (size_t j = k - 10; j < k; j++) before += energy[j] / 10;
    // Two frames against twice the mean of ten, so a steady sound gives 0 dB; the tiny terms keep
    // silence out of log10(0) and a division by zero.
    rise[k] = 10 * std::log10((energy[k] + energy[k + 1] + 1e-20) / (2 * before + 1e-20));
    strongest = std::max(strongest, rise[k]);
  }
  for (size_t k = 0; k < rise.size(); k++)
    if (rise[k] >= strongest - 1.5) return {double((size_t(first) + k) * frame) / music.rate, rise[k]};
  return {cue, strongest};
}
