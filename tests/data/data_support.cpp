#include "data_support.h"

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

MusicMeasure measureMusic(const std::string& path) {
  av_log_set_level(AV_LOG_ERROR);  // the decoder and the meter talk at info and warning level
  MusicMeasure out{false, 0, -120, -200, 0, {}};
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream < 0) return out;
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
  codec->pkt_timebase = format->streams[stream]->time_base;
  if (avcodec_open2(codec, decoder, nullptr) < 0) return out;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  Meter meter;
  bool meterOpen = false, formatKnown = true;
  int64_t samples = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(codec, frame) >= 0) {
      if (!meterOpen) meterOpen = openMeter(meter, frame);
      if (frame->format == AV_SAMPLE_FMT_FLTP) {
        for (int c = 0; c < frame->ch_layout.nb_channels; c++)
          for (int i = 0; i < frame->nb_samples; i++)
            out.samplePeak = std::max(out.samplePeak, (double)std::fabs(((const float*)frame->data[c])[i]));
      } else {
        formatKnown = false;
      }
      frame->pts = samples;
      samples += frame->nb_samples;
      if (meterOpen) feedMeter(meter, frame, out);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) drain();
    av_packet_unref(packet);
  }
  avcodec_send_packet(codec, nullptr);
  drain();
  if (meterOpen) feedMeter(meter, nullptr, out);
  out.seconds = double(samples) / codec->sample_rate;
  out.ok = meterOpen && formatKnown;
  avfilter_graph_free(&meter.graph);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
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
  av_log_set_level(AV_LOG_ERROR);
  MonoMusic out{0, {}};
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  AVCodecContext* codec = stream >= 0 ? avcodec_alloc_context3(decoder) : nullptr;
  if (codec) {
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    codec->pkt_timebase = format->streams[stream]->time_base;  // the encoder's delay is trimmed
  }
  if (codec && avcodec_open2(codec, decoder, nullptr) >= 0) {
    out.rate = codec->sample_rate;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(codec, frame) >= 0) {
        const int channels = frame->ch_layout.nb_channels;
        if (frame->format == AV_SAMPLE_FMT_FLTP)
          for (int i = 0; i < frame->nb_samples; i++) {
            float sum = 0;
            for (int c = 0; c < channels; c++) sum += ((const float*)frame->data[c])[i];
            out.samples.push_back(sum / float(channels));
          }
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) drain();
      av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&codec);
  avformat_close_input(&format);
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
