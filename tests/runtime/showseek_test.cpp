// The seek against the full replay, on the default show and real GL: for
// many times and several frame rates, skipping the earlier frames and
// seeking the video, then drawing the frame, gives the very bytes that
// drawing every earlier frame gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "glharness.h"
#include "render/render.h"
#include "runtime/framestep.h"
#include "runtime/showseek.h"
#include "script/script.h"
#include "support.h"
#include "textures/textures.h"
#include "video/video.h"

namespace {

constexpr int width = 96, height = 72;

std::string sourceDir() {
  const char* dir = getenv("VANTOR_SOURCE_DIR");
  return dir ? dir : ".";
}

void drawFrame(int32_t t) { drawShowFrame(t); }

// The default show, loaded afresh.
void loadDefaultShow() {
  resetScriptForTests();
  resetTexturesForTests();
  resetVideoForTests();
  resetRenderForTests();
  inDirectory(sourceDir(), [] { loadDemoScript(nullptr); });
  setRenderScreenSize(width, height);
}

// The frame of the rate at or after `ms`: seek targets lie on the rate's
// grid, so one replay passes through all of them.
int32_t onGrid(int32_t ms, int32_t fps) {
  int64_t j = ((int64_t)ms * fps + 999) / 1000;
  return (int32_t)(j * 1000 / fps);
}

// Every frame of the rate from 0 to the last target; the targets' frames read back.
std::map<int32_t, std::vector<uint8_t>> replay(const std::vector<int32_t>& targets, int32_t fps) {
  std::map<int32_t, std::vector<uint8_t>> frames;
  loadDefaultShow();
  for (int64_t j = 0;; j++) {
    int32_t t = (int32_t)(j * 1000 / fps);
    if (t > targets.back()) break;
    drawFrame(t);
    for (int32_t target : targets)
      if (target == t) frames[t] = readFrame();
    swapHarness();
  }
  return frames;
}

void expectSeeksMatchReplay(const std::vector<int32_t>& times, int32_t fps) {
  std::vector<int32_t> targets;
  for (int32_t ms : times) targets.push_back(onGrid(ms, fps));
  std::map<int32_t, std::vector<uint8_t>> expected = replay(targets, fps);
  ASSERT_EQ(expected[targets.front()].size(), (size_t)width * height * 3);
  EXPECT_FALSE(expected[targets.front()] == expected[targets.back()]);  // the show moves
  // One loaded show seeks to every target in turn, backwards too, after
  // having drawn frames of its own in between.
  loadDefaultShow();
  std::vector<int32_t> order(targets.rbegin(), targets.rend());
  order.insert(order.end(), targets.begin(), targets.end());
  for (int32_t t : order) {
    seekShow(t, fps);
    drawFrame(t);
    std::vector<uint8_t> got = readFrame();
    swapHarness();
    EXPECT_TRUE(got == expected[t]) << "seek to " << t << " ms at " << fps << " frames/s";
    drawFrame(t + 7);  // a frame of its own, off the grid, before the next seek
    swapHarness();
  }
}

class ShowSeek : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(openGlHarness(width, height)); }
};

// Slides and their first frames, the backdrop's start, the noise, a burst,
// the flythrough's shots, captions and its end, the overlays, the closing
// pictures, the video's end and the show's end.
const std::vector<int32_t> showTimes = {0,      2999,   3000,   3100,   11500,  20000,  28001,  30001,  65400,
                                        76900,  84001,  86000,  95000,  104000, 108999, 109001, 110001, 137500,
                                        146500, 156000, 161519, 163000, 167301, 170000, 174000};

TEST_F(ShowSeek, SeeksMatchTheFullReplayAtSevenFramesPerSecond) { expectSeeksMatchReplay(showTimes, 7); }

TEST_F(ShowSeek, SeeksMatchTheFullReplayAtTwentyFiveFramesPerSecond) { expectSeeksMatchReplay(showTimes, 25); }

TEST_F(ShowSeek, SeeksMatchTheFullReplayAtSixtyFramesPerSecondThroughTheOpening) {
  expectSeeksMatchReplay({0, 16, 2999, 3000, 3017, 5000, 10500, 11500, 27499, 28001, 29990, 30001, 30500}, 60);
}

}  // namespace
