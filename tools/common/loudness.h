// loudness: the EBU R128 meter (libavfilter's ebur128) that make-demo-data
// levels its music by and the content tests measure it with.
#pragma once

#include <vector>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;
struct AVChannelLayout;

// One filter graph: frames go in, the running figures come out as metadata
// of its 100 ms output frames; the last ones are the whole signal's.
struct LoudnessMeter {
  AVFilterGraph* graph;
  AVFilterContext* source;
  AVFilterContext* sink;
  AVFrame* output;
};

// What the meter said so far; the caller sets the values for "not measured".
struct LoudnessFigures {
  double integratedLufs;
  double truePeakDb;                  // the highest so far (only with the true-peak meter)
  std::vector<double> momentaryLufs;  // entry i: the 400 ms window ending at (i + 1) x 100 ms; silence -120
};

// Opens a meter for planar or packed samples of `sampleFormat` at `rate` Hz
// in `layout`; false (and nothing left open) when libavfilter refuses.
bool openLoudnessMeter(LoudnessMeter* m, int rate, int sampleFormat, const AVChannelLayout* layout,
                       bool truePeak);

// Feeds one frame (null: the end) and adds what the meter has to say to
// `figures`; false when the meter refused the frame.
bool feedLoudnessMeter(LoudnessMeter* m, AVFrame* frame, LoudnessFigures* figures);

// Releases the meter (safe on one that failed to open).
void closeLoudnessMeter(LoudnessMeter* m);
