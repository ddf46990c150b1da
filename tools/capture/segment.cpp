// Which frames a segment of a split capture holds.
#include "capture.h"

// The capture's frames come in units of `grain` (the last one may be short);
// segment k of n takes units [u * (k - 1) / n, u * k / n), so the segments
// differ by at most one unit and together hold every frame once.
void segmentFrameRange(int64_t frames, int64_t grain, int32_t k, int32_t n, int64_t* first, int64_t* end) {
  int64_t units = (frames + grain - 1) / grain;
  int64_t from = units * (k - 1) / n, to = units * k / n;
  *first = from * grain < frames ? from * grain : frames;
  *end = to * grain < frames ? to * grain : frames;
}
