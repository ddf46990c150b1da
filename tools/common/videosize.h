// videosize: the picture sizes the video encoders of FFmpeg take, the one
// rule the capture and the content check both apply.
#pragma once

#include <string>

// Empty when `encoder` (FFmpeg's encoder name: "libx264", "mpeg4", "dnxhd"...)
// takes width x height; else why not and the largest size of that shape it
// takes: "16384x16384 is too large for a video: FFmpeg takes no picture
// whose (width + 128) x (height + 128) reaches 2^28 pixels; the largest of
// this shape is 16254x16254". The largest size goes to *largestWidth and
// *largestHeight when they are given.
std::string videoSizeProblem(const char* encoder, int width, int height, int* largestWidth = nullptr,
                             int* largestHeight = nullptr);
