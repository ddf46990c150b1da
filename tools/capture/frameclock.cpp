// The capture's clock: whole milliseconds of demo time per frame, computed
// from the frame number so that no rounding error builds up.
#include "capture.h"

int32_t captureFrameTime(int32_t fromMs, int64_t k, int32_t fps) {
  return (int32_t)(fromMs + k * 1000 / fps);
}

// Frame k is in the capture while k * 1000 / fps <= to - from, that is while
// k * 1000 < (to - from + 1) * fps.
int64_t captureFrameCount(int32_t fromMs, int32_t toMs, int32_t fps) {
  if (toMs < fromMs) return 0;
  return ((int64_t)(toMs - fromMs + 1) * fps + 999) / 1000;
}

// Frame j of the show's own rate comes before untilMs while j * 1000 < untilMs * fps.
int64_t warmUpFrameCount(int32_t untilMs, int32_t fps) {
  if (untilMs <= 0) return 0;
  return ((int64_t)untilMs * fps + 999) / 1000;
}
