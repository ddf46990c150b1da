// The picture sizes of FFmpeg's video encoders: FFmpeg's own limit for any
// picture, and the few encoders with a smaller one.
#include "videosize.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

// Why `encoder` refuses width x height, or null when it takes it.
static const char* sizeRule(const char* encoder, int width, int height) {
  if (av_image_check_size(width, height, 0, nullptr) != 0)
    return "FFmpeg takes no picture whose (width + 128) x (height + 128) reaches 2^28 pixels";
  if (strcmp(encoder, "mpeg4") == 0 && (width >= 8192 || height >= 8192))
    return "MPEG-4 Part 2 pictures are below 8192 pixels a side";
  if (strcmp(encoder, "dnxhd") == 0 && (width > 8192 || height > 8192 || (int64_t)width * height > 8192 * 4320))
    return "DNxHR pictures are at most 8192 x 4320 pixels";
  return nullptr;
}

std::string videoSizeProblem(const char* encoder, int width, int height, int* largestWidth, int* largestHeight) {
  const char* rule = sizeRule(encoder, width, height);
  if (!rule || width < 1 || height < 1) return "";
  // The same shape, scaled down until the encoder takes it, with even sides.
  int bestWidth = 0, bestHeight = 0;
  for (int w = width & ~1; w >= 2 && !bestWidth; w -= 2) {
    int h = (int)((int64_t)w * height / width) & ~1;
    if (h >= 2 && !sizeRule(encoder, w, h)) bestWidth = w, bestHeight = h;
  }
  if (largestWidth) *largestWidth = bestWidth;
  if (largestHeight) *largestHeight = bestHeight;
  char text[320];
  snprintf(text, sizeof text, "%dx%d is too large for a video: %s; the largest of this shape is %dx%d", width, height,
           rule, bestWidth, bestHeight);
  return text;
}
