// Helpers of the flythrough's GL tests.
#include "scene_support.h"

#include "support.h"

#include <cstdio>
#include <cstdlib>

#include "render/render.h"

// The tests count pixels and compute row offsets for 800 x 600, so another size here would break
// them.
bool openSceneHarness() { return openGlHarness(800, 600); }

void drawFrames(const std::vector<int32_t>& times) { renderFrames(times); }

// The tolerance holds for each channel separately: at 1, a pixel off by one in all three still
// counts; at 0 only exact matches do.
int countPixels(const std::vector<uint8_t>& frame, Rgb c, int tolerance) {
  int n = 0;
  for (size_t i = 0; i + 2 < frame.size(); i += 3)
    if (std::abs(frame[i] - c.r) <= tolerance && std::abs(frame[i + 1] - c.g) <= tolerance &&
        std::abs(frame[i + 2] - c.b) <= tolerance)
      n++;
  return n;
}

bool writeStill(const std::string& path, const std::vector<uint8_t>& frame, int width, int height) {
  return writePng(path, frame.data(), width, height, 3);
}
