// music: plays the score, masters it to streaming loudness and writes it as MP3.
//
// Mastering: a stereo-linked look-ahead limiter whose ceiling also watches
// the peaks between samples, and a gain found by measuring: the gain is
// corrected until the limited mix measures -14 LUFS integrated. The encoded
// file is then decoded and measured again (an MP3 adds a little to the true
// peak), and so is the AAC that a capture makes of it (AAC adds most of a
// decibel more); should either true peak pass -1 dBTP, the ceiling comes
// down and the whole pass repeats. Loudness and true peak are measured by FFmpeg's EBU
// R128 meter (libavfilter's ebur128).
#include "loudness.h"
#include "makedata.h"
#include "mediawriter.h"
#include "musicframes.h"
#include "soundlib/soundlib.h"
#include "synth.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

constexpr double targetLoudness = -14.0;   // LUFS, integrated
constexpr double truePeakLimit = -1.0;     // dBTP, never above
constexpr double truePeakMargin = 0.15;    // dB kept below the limit after encoding
constexpr double loudnessTolerance = 0.2;  // LU either side of the target
constexpr double firstCeiling = -2.3;      // dBFS, the limiter's first ceiling
constexpr int bitRate = 256000;
constexpr double lookAheadSeconds = 0.004;
constexpr double releaseSeconds = 0.08;

double fromDb(double db) { return std::pow(10.0, db / 20); }

void check(int result, const char* what) {
  if (result < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    failMaking(std::string("music: ") + what + ": " + text);
  }
}

// ---- measuring ------------------------------------------------------------------

struct Loudness {
  double integrated;  // LUFS
  double truePeak;    // dBTP (or -200 when not measured)
};

// The shared loudness meter, with the figures it has given so far.
struct Meter {
  LoudnessMeter meter;
  LoudnessFigures figures;
};

Meter openMeter(int rate, AVSampleFormat format, bool truePeak) {
  Meter m{};
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (!openLoudnessMeter(&m.meter, rate, format, &stereo, truePeak)) failMaking("music: the loudness meter will not open");
  m.figures = {-70.0, -200.0, {}};
  return m;
}

// Feeds one frame (null: the end) and reads what the meter has to say.
void feedMeter(Meter& m, AVFrame* frame) {
  if (!feedLoudnessMeter(&m.meter, frame, &m.figures)) failMaking("music: metering failed");
}

Loudness closeMeter(Meter& m) {
  feedMeter(m, nullptr);
  closeLoudnessMeter(&m.meter);
  return {m.figures.integratedLufs, m.figures.truePeakDb};
}

// Fills `frame` with `count` planar float samples of `signal` from `start`.
void fillStereoFrame(AVFrame* frame, const Bus& signal, size_t start, size_t count) {
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->sample_rate = sampleRate;
  frame->nb_samples = int(count);
  frame->pts = int64_t(start);
  av_channel_layout_default(&frame->ch_layout, 2);
  check(av_frame_get_buffer(frame, 0), "music frame");
  std::copy_n(&signal.left[start], count, reinterpret_cast<float*>(frame->data[0]));
  std::copy_n(&signal.right[start], count, reinterpret_cast<float*>(frame->data[1]));
}

// Measures a planar float signal at the mix's sample rate.
Loudness measureSignal(const Bus& signal, bool truePeak) {
  Meter meter = openMeter(sampleRate, AV_SAMPLE_FMT_FLTP, truePeak);
  AVFrame* frame = av_frame_alloc();
  const size_t length = signal.left.size();
  const size_t step = sampleRate / 10;
  for (size_t start = 0; start < length; start += step) {
    const size_t count = std::min(step, length - start);
    fillStereoFrame(frame, signal, start, count);
    feedMeter(meter, frame);
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  return closeMeter(meter);
}

// Decodes an audio file (with the sound library's pull decoder, as the
// player does, in planar float at the file's own rate) and measures it;
// also gives its length in seconds.
Loudness measureFile(const std::string& path, double& seconds) {
  MusicFrames music;
  const SndResult opened = openMusicFrames(&music, path.c_str(), 2);
  if (opened != SND_OK) failMaking("music: cannot read back the music: " + std::string(sndResultText(opened)));
  Meter meter = openMeter(music.sampleRate, AV_SAMPLE_FMT_FLTP, true);
  for (;;) {
    const SndResult next = nextMusicFrame(&music);
    if (next == SND_ERR_FILE_EOF) break;
    if (next != SND_OK) failMaking("music: decoding the music: " + std::string(sndResultText(next)));
    feedMeter(meter, music.frame);
  }
  seconds = double(music.samples) / music.sampleRate;
  closeMusicFrames(&music);
  return closeMeter(meter);
}

// ---- limiting -------------------------------------------------------------------

// The highest of a sample and the points a quarter, half and three quarters
// of the way to the next (cubic interpolation): a cheap look between samples.
double peakNear(const std::vector<float>& x, size_t i) {
  double peak = std::fabs(x[i]);
  if (i == 0 || i + 2 >= x.size()) return peak;
  const double p0 = x[i - 1], p1 = x[i], p2 = x[i + 1], p3 = x[i + 2];
  for (double f : {0.25, 0.5, 0.75}) {
    const double v = p1 + 0.5 * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
    peak = std::max(peak, std::fabs(v));
  }
  return peak;
}

// out = raw x gain, with peaks held under `ceiling` (linear) by a look-ahead
// limiter: the gain each sample needs, released slowly, then the minimum over
// the look-ahead window and a moving average of that window's length, which
// keeps the smoothed gain at or below the need at every sample.
void limit(const Bus& raw, double gain, double ceiling, Bus& out) {
  const size_t length = raw.left.size();
  const size_t window = size_t(std::lround(lookAheadSeconds * sampleRate));
  const double release = 1 - std::exp(-1 / (releaseSeconds * sampleRate));
  std::vector<float> envelope(length);
  double held = 1;
  for (size_t i = 0; i < length; i++) {
    const double peak = std::max(peakNear(raw.left, i), peakNear(raw.right, i)) * gain;
    const double need = peak > ceiling ? ceiling / peak : 1.0;
    held = std::min(need, held + (1 - held) * release);
    envelope[i] = float(held);
  }
  // Minimum over [i, i + window) with a monotonic queue, then the mean over [i - window + 1, i].
  std::vector<float> lowest(length);
  std::deque<size_t> queue;
  for (size_t j = 0; j + 1 < length + window; j++) {
    if (j < length) {
      while (!queue.empty() && envelope[queue.back()] >= envelope[j]) queue.pop_back();
      queue.push_back(j);
    }
    if (j + 1 >= window) {
      const size_t i = j + 1 - window;
      while (queue.front() < i) queue.pop_front();
      lowest[i] = envelope[queue.front()];
    }
  }
  out.left.resize(length);
  out.right.resize(length);
  double sum = 0;
  for (size_t i = 0; i < length; i++) {
    sum += lowest[i];
    if (i >= window) sum -= lowest[i - window];
    const double smooth = sum / double(std::min(i + 1, window));
    const double g = gain * smooth;
    out.left[i] = float(raw.left[i] * g);
    out.right[i] = float(raw.right[i] * g);
  }
}

// ---- encoding -------------------------------------------------------------------

// Encodes `signal` with the encoder `track` names into `path` in the container `muxer`.
void encodeSound(const Bus& signal, const std::string& path, const SoundTrackSpec& track, const char* muxer) {
  if (!avcodec_find_encoder_by_name(track.encoder))
    failMaking(std::string("music: FFmpeg has no ") + track.encoder + " encoder");
  MediaWriter w;
  if (!openMediaWriter(&w, path.c_str(), muxer, true) || !addSoundTrack(&w, track) || !startMediaWriter(&w, nullptr))
    failMaking("music: " + path + ": " + w.error);
  AVFrame* frame = av_frame_alloc();
  const size_t length = signal.left.size();
  const size_t step = size_t(soundFrameSamples(&w));
  for (size_t start = 0; start < length; start += step) {
    const size_t count = std::min(step, length - start);
    fillStereoFrame(frame, signal, start, count);
    if (!writeSoundFrame(&w, frame)) failMaking("music: encoding the music: " + w.error);
    av_frame_unref(frame);
  }
  if (!finishMediaWriter(&w)) failMaking("music: " + path + ": " + w.error);
  av_frame_free(&frame);
  closeMediaWriter(&w);
}

void encodeMp3(const Bus& signal, const std::string& path) {
  encodeSound(signal, path, {"libmp3lame", sampleRate, AV_SAMPLE_FMT_FLTP, 2, bitRate, 0, false}, "mp3");
}

// Decodes an audio file, as the player and vantor-capture read it, into a planar float signal.
Bus decodeFile(const std::string& path) {
  MusicFrames music;
  const SndResult opened = openMusicFrames(&music, path.c_str(), 2);
  if (opened != SND_OK) failMaking("music: cannot read back the music: " + std::string(sndResultText(opened)));
  Bus signal;
  for (;;) {
    const SndResult next = nextMusicFrame(&music);
    if (next == SND_ERR_FILE_EOF) break;
    if (next != SND_OK) failMaking("music: decoding the music: " + std::string(sndResultText(next)));
    const float* left = reinterpret_cast<const float*>(music.frame->data[0]);
    const float* right = reinterpret_cast<const float*>(music.frame->data[1]);
    signal.left.insert(signal.left.end(), left, left + music.frame->nb_samples);
    signal.right.insert(signal.right.end(), right, right + music.frame->nb_samples);
  }
  closeMusicFrames(&music);
  return signal;
}

// The true peak of the music once a capture has re-encoded it: vantor-capture
// gives its videos the music as AAC at 192 kbit/s, and AAC's rounder
// reconstruction of the peaks overshoots the MP3's by most of a decibel.
double truePeakAsCaptured(const std::string& mp3Path, const std::string& scratchPath) {
  encodeSound(decodeFile(mp3Path), scratchPath, {"aac", sampleRate, -1, 2, 192000, 1, false}, "adts");
  double seconds = 0;
  const double peak = measureFile(scratchPath, seconds).truePeak;
  remove(scratchPath.c_str());
  return peak;
}

// Finds the gain that brings the limited mix to `loudness` LUFS.
void masterToLoudness(const Bus& raw, double rawLoudness, double target, double ceilingDb, Bus& out) {
  double gainDb = target - rawLoudness;
  for (int pass = 0; pass < 6; pass++) {
    limit(raw, fromDb(gainDb), fromDb(ceilingDb), out);
    const double loudness = measureSignal(out, false).integrated;
    if (std::fabs(loudness - target) < 0.05) return;
    gainDb += target - loudness;
  }
}

}  // namespace

// Composes, masters and encodes the show's music into dir/music.mp3.
void makeMusic(const std::string& dir) {
  av_log_set_level(AV_LOG_ERROR);  // the meter's summary is ours to print
  reportProgress(musicPart, 1);
  Mix mix;
  initMix(mix, musicSeconds);
  playShowScore(mix);
  reportProgress(musicPart, 40);
  Bus raw;
  mixDown(mix, echoSeconds, raw);
  fadeToShowEnd(raw);
  reportProgress(musicPart, 55);

  const double rawLoudness = measureSignal(raw, false).integrated;
  const std::string path = dir + "/" + musicFileName;
  const std::string temp = path + ".part";
  double ceilingDb = firstCeiling;
  double aim = targetLoudness;  // what the mix is mastered to, so that the encoded file meets the target
  Loudness encoded{};
  double seconds = 0, capturedPeak = 0;
  for (int round = 0; round < 5; round++) {
    Bus mastered;
    masterToLoudness(raw, rawLoudness, aim, ceilingDb, mastered);
    reportProgress(musicPart, std::min(95, 70 + 10 * round));
    encodeMp3(mastered, temp);
    encoded = measureFile(temp, seconds);
    capturedPeak = truePeakAsCaptured(temp, path + ".aac.part");
    reportProgress(musicPart, std::min(95, 75 + 10 * round));
    printf("make-demo-data: music, limiter ceiling %.2f dBFS: %.2f LUFS, true peak %.2f dBTP after encoding, "
           "%.2f dBTP as a capture's AAC\n",
           ceilingDb, encoded.integrated, encoded.truePeak, capturedPeak);
    const double peakExcess = std::max(encoded.truePeak, capturedPeak) - (truePeakLimit - truePeakMargin);
    const double loudnessError = encoded.integrated - targetLoudness;
    if (peakExcess <= 0 && std::fabs(loudnessError) <= loudnessTolerance) break;
    if (peakExcess > 0) ceilingDb -= peakExcess + 0.05;
    aim -= loudnessError;
  }
  if (std::max(encoded.truePeak, capturedPeak) > truePeakLimit) failMaking("music: the true peak stays above -1 dBTP");
  if (std::fabs(encoded.integrated - targetLoudness) > 2 * loudnessTolerance)
    failMaking("music: the loudness stays away from -14 LUFS");
  moveIntoPlace(temp, path);
  reportProgress(musicPart, 100);
  printf("make-demo-data: %s: %.1f s, %.1f LUFS integrated, true peak %.2f dBTP, %.2f dBTP as a capture's AAC "
         "(limiter ceiling %.2f dBFS)\n",
         musicFileName, seconds, encoded.integrated, encoded.truePeak, capturedPeak, ceilingDb);
  fflush(stdout);
}
