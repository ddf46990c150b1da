// showseek: the show brought to any demo time without drawing the frames
// before it.
//
// A frame depends on the frames before it (the video's picture, the random
// sequence, the field-of-view phase, texture state). The seek carries that
// state over the frames a show drawn at `fps` frames per second from 0 would
// draw before t (times 0, 1000/fps, ... below t, in whole milliseconds)
// without GL work, and brings the video to its picture by seeking in its file.
// The frame drawn at t next is then, byte for byte, the one a full replay
// draws there.
//
// Depends on: render (the skips), textures (the table), video (seeking a stream).
#pragma once

#include <cstdint>

// Frames of the rate `fps` that come before demo time t.
int64_t framesBefore(int32_t t, int32_t fps);

// Brings the show's state to just before the frame at t, as drawing every
// earlier frame at `fps` would; the next frame step should be at t. Needs the
// GL context current (it sets texture state). Returns the frames skipped.
int64_t seekShow(int32_t t, int32_t fps);
