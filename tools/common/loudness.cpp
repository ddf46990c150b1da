// The EBU R128 meter: abuffer -> ebur128 -> abuffersink.
#include "loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

// Builds a libavfilter graph once, then pushes each frame through it and reads the results back
// from the metadata of the frames that emerge. Opening overwrites the struct, so a meter still in
// use has to be closed first. Feeding updates the caller's figures in place: one signal uses the
// same figures for all its calls, and a null frame at the end flushes the graph.
bool openLoudnessMeter(LoudnessMeter* m, int rate, int sampleFormat, const AVChannelLayout* layout,
                       bool truePeak) {
  *m = LoudnessMeter{};
  m->graph = avfilter_graph_alloc();
  m->output = av_frame_alloc();
  char layoutName[64];
  if (av_channel_layout_describe(layout, layoutName, sizeof layoutName) < 0) layoutName[0] = 0;
  char args[256];
  // One tick is one sample, so frame timestamps count samples: at 48000 Hz, pts 4800 is 0.1 s.
  snprintf(args, sizeof args, "sample_rate=%d:sample_fmt=%s:channel_layout=%s:time_base=1/%d", rate,
           av_get_sample_fmt_name(AVSampleFormat(sampleFormat)), layoutName, rate);
  AVFilterContext* meter = nullptr;
  bool ok = m->graph && m->output &&
            avfilter_graph_create_filter(&m->source, avfilter_get_by_name("abuffer"), "in", args, nullptr,
                                         m->graph) >= 0 &&
            avfilter_graph_create_filter(&m->sink, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                         nullptr, m->graph) >= 0 &&
            avfilter_graph_create_filter(&meter, avfilter_get_by_name("ebur128"), "meter",
                                         truePeak ? "metadata=1:peak=true" : "metadata=1", nullptr,
                                         m->graph) >= 0 &&
            avfilter_link(m->source, 0, meter, 0) >= 0 && avfilter_link(meter, 0, m->sink, 0) >= 0 &&
            avfilter_graph_config(m->graph, nullptr) >= 0;
  if (!ok) closeLoudnessMeter(m);
  return ok;
}

// The number the meter wrote under `key`, or `otherwise`.
static double metadataValue(const AVFrame* frame, const char* key, double otherwise) {
  const AVDictionaryEntry* e = av_dict_get(frame->metadata, key, nullptr, 0);
  return e ? atof(e->value) : otherwise;
}

bool feedLoudnessMeter(LoudnessMeter* m, AVFrame* frame, LoudnessFigures* figures) {
  // The graph takes its own reference, so the caller still owns the frame afterwards.
  if (av_buffersrc_add_frame_flags(m->source, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
  while (av_buffersink_get_frame(m->sink, m->output) >= 0) {
    figures->integratedLufs = metadataValue(m->output, "lavfi.r128.I", figures->integratedLufs);
    const double peak = metadataValue(m->output, "lavfi.r128.true_peak", 0);
    // The peak is a linear ratio: 0.5 becomes about -6.02 dB. Zero or missing is skipped, as it
    // has no finite logarithm.
    if (peak > 0) figures->truePeakDb = std::max(figures->truePeakDb, 20 * std::log10(peak));
    // Each output frame adds exactly one entry, measured or not, because the index stands for
    // time.
    const double momentary = metadataValue(m->output, "lavfi.r128.M", -120);
    // Silence reads -inf.
    figures->momentaryLufs.push_back(std::isfinite(momentary) ? std::max(momentary, -120.0) : -120.0);
    av_frame_unref(m->output);
  }
  return true;
}

void closeLoudnessMeter(LoudnessMeter* m) {
  av_frame_free(&m->output);
  // Freeing the graph frees its filters too, so source and sink need no release of their own.
  avfilter_graph_free(&m->graph);
  *m = LoudnessMeter{};
}
