// The GL test harness: a real GL context on Mesa (an SDL OpenGL window under
// the virtual X server that ctest starts), the renderer driven frame by
// frame, and pixels read back from the back buffer before the swap.
#pragma once

#include <cstdint>
#include <vector>

struct Rgb {
  int r, g, b;
};

// Opens the window once per process at width x height and hands the
// renderer that screen size. Returns false when no context can be made.
bool openGlHarness(int width, int height);

// Draws renderFrame(t) for each time in order, swapping after each but the
// last; the last frame stays in the back buffer for reading.
void renderFrames(const std::vector<int32_t>& times);

// The show's own frame step (drawShowFrame) at t, after swapping the frame
// left open, if any; the new frame stays in the back buffer for reading.
void drawHarnessFrame(int32_t t);

// One pixel of the back buffer, (0, 0) at the top left.
Rgb readPixel(int x, int y);

// The whole back buffer as RGB rows, top row first.
std::vector<uint8_t> readFrame();

// Swaps the buffers (ends the frame that renderFrames left open).
void swapHarness();

int harnessWidth();
int harnessHeight();
