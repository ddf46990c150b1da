#include "data_support.h"

#include "soundlib/soundlib.h"
#include "support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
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

namespace {

struct Meter {
  AVFilterGraph* graph = nullptr;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
};

bool openMeter(Meter& m, const AVFrame* like) {
  av_log_set_level(AV_LOG_ERROR);  // the meter prints its summary at info level
  m.graph = avfilter_graph_alloc();
  char layout[64];
  av_channel_layout_describe(&like->ch_layout, layout, sizeof layout);
  char args[256];
  snprintf(args, sizeof args, "sample_rate=%d:sample_fmt=%s:channel_layout=%s:time_base=1/%d", like->sample_rate,
           av_get_sample_fmt_name(AVSampleFormat(like->format)), layout, like->sample_rate);
  AVFilterContext* meter;
  return avfilter_graph_create_filter(&m.source, avfilter_get_by_name("abuffer"), "in", args, nullptr, m.graph) >= 0 &&
         avfilter_graph_create_filter(&m.sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                      m.graph) >= 0 &&
         avfilter_graph_create_filter(&meter, avfilter_get_by_name("ebur128"), "meter", "metadata=1:peak=true",
                                      nullptr, m.graph) >= 0 &&
         avfilter_link(m.source, 0, meter, 0) >= 0 && avfilter_link(meter, 0, m.sink, 0) >= 0 &&
         avfilter_graph_config(m.graph, nullptr) >= 0;
}

double metadataValue(const AVFrame* frame, const char* key, double otherwise) {
  const AVDictionaryEntry* e = av_dict_get(frame->metadata, key, nullptr, 0);
  return e ? atof(e->value) : otherwise;
}

// Feeds a frame (null: the end) and takes the meter's running figures.
void feedMeter(Meter& m, AVFrame* frame, MusicMeasure& out) {
  if (av_buffersrc_add_frame_flags(m.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return;
  AVFrame* result = av_frame_alloc();
  while (av_buffersink_get_frame(m.sink, result) >= 0) {
    out.integratedLufs = metadataValue(result, "lavfi.r128.I", out.integratedLufs);
    const double peak = metadataValue(result, "lavfi.r128.true_peak", 0);
    if (peak > 0) out.truePeakDb = std::max(out.truePeakDb, 20 * std::log10(peak));
    const double momentary = metadataValue(result, "lavfi.r128.M", -120);
    out.momentaryLufs.push_back(std::isfinite(momentary) ? std::max(momentary, -120.0) : -120.0);  // silence: -inf
    av_frame_unref(result);
  }
  av_frame_free(&result);
}

}  // namespace

// The music decoded by the sound library's pull decoder, as the player hears
// it but in planar float at the file's own rate and channels, one frame per
// block to `take`; false when it cannot be read.
static bool decodeFloatFrames(const std::string& path, const std::function<void(AVFrame*)>& take) {
  av_log_set_level(AV_LOG_ERROR);  // the decoder talks at info and warning level
  const SndDecoderFormat ownRate = {0, AV_SAMPLE_FMT_FLTP, 0};
  SndDecoder* decoder = nullptr;
  if (sndDecoderCreate(nullptr, path.c_str(), &ownRate, &decoder) != SND_OK) return false;
  SndDecoderInfo info{};
  sndDecoderGetInfo(decoder, &info);
  AVFrame* frame = av_frame_alloc();
  int64_t samples = 0;
  const uint8_t* const* planes = nullptr;
  int count = 0;
  while (sndDecoderNext(decoder, &planes, &count) == SND_OK) {
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = info.sampleRate;
    frame->nb_samples = count;
    frame->pts = samples;
    av_channel_layout_default(&frame->ch_layout, info.channels);
    if (av_frame_get_buffer(frame, 0) < 0) break;
    for (int c = 0; c < info.channels; c++) memcpy(frame->data[c], planes[c], (size_t)count * sizeof(float));
    samples += count;
    take(frame);
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  sndDecoderRelease(decoder);
  return true;
}

MusicMeasure measureMusic(const std::string& path) {
  MusicMeasure out{false, 0, -120, -200, 0, {}};
  Meter meter;
  bool meterOpen = false;
  int64_t samples = 0;
  int rate = 0;
  bool read = decodeFloatFrames(path, [&](AVFrame* frame) {
    if (!meterOpen) meterOpen = openMeter(meter, frame);
    for (int c = 0; c < frame->ch_layout.nb_channels; c++)
      for (int i = 0; i < frame->nb_samples; i++)
        out.samplePeak = std::max(out.samplePeak, (double)std::fabs(((const float*)frame->data[c])[i]));
    samples += frame->nb_samples;
    rate = frame->sample_rate;
    if (meterOpen) feedMeter(meter, frame, out);
  });
  if (meterOpen) feedMeter(meter, nullptr, out);
  out.seconds = rate ? double(samples) / rate : 0;
  out.ok = read && meterOpen;
  avfilter_graph_free(&meter.graph);
  return out;
}

double meanLoudness(const MusicMeasure& m, double from, double to) {
  double energy = 0;
  int count = 0;
  for (size_t i = 0; i < m.momentaryLufs.size(); i++) {
    const double end = (i + 1) * 0.1;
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
  const size_t frame = size_t(music.rate / 200);  // about 5 ms
  auto frameAt = [&](double seconds) { return long(std::floor(seconds * music.rate / double(frame))); };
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
    rise[k] = 10 * std::log10((energy[k] + energy[k + 1] + 1e-20) / (2 * before + 1e-20));
    strongest = std::max(strongest, rise[k]);
  }
  for (size_t k = 0; k < rise.size(); k++)
    if (rise[k] >= strongest - 1.5) return {double((size_t(first) + k) * frame) / music.rate, rise[k]};
  return {cue, strongest};
}
