// The capture tool's stills against the player's own path: the same show and
// the same frame sequence rendered through an SDL window under the virtual X
// server (the GL test harness), then compared pixel for pixel with what the
// tool draws headless on EGL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "audio/audio.h"
#include "capture_fixture.h"
#include "glharness.h"
#include "render/render.h"
#include "script/script.h"
#include "support.h"
#include "textures/textures.h"
#include "video/video.h"

namespace {

constexpr int width = 96, height = 72, fps = 10;

// One pass of the player's main loop at demo time t (the swap comes with the next frame).
void playerFrame(int32_t t) { drawHarnessFrame(t); }

// The show from its start, as a fresh player: the frames of the rate before
// `at`, then the frame at `at`, left in the back buffer.
std::vector<uint8_t> playerStill(int32_t at) {
  resetScriptForTests();
  resetTexturesForTests();
  resetVideoForTests();
  resetRenderForTests();
  loadDemoScript(nullptr);
  setRenderScreenSize(width, height);
  for (int64_t j = 0;; j++) {
    int32_t t = (int32_t)(j * 1000 / fps);
    if (t >= at) break;
    playerFrame(t);
  }
  playerFrame(at);
  return readFrame();
}

TEST(CaptureMatchesPlayer, StillsEqualThePlayersFrames) {
  std::string dir = makeTempDir("capture-gl");
  ASSERT_TRUE(makeFixtureShow(dir));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_TRUE(openGlHarness(width, height));

  // Edges of the opening, the backdrop and the noise; a noise burst; the
  // flythrough; the wobbling frame after it; a flicker overlay.
  const int32_t times[] = {2999, 3000, 3050, 3100, 28000, 28001, 30000, 30001, 65500, 86010, 109000, 162000};
  for (int32_t at : times) {
    std::vector<uint8_t> expected = playerStill(at);
    std::string args = "--at " + std::to_string(at) + " --out gl.png -y --size 96x72 --fps " + std::to_string(fps);
    CommandRun run = runCapture(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    Picture still;
    ASSERT_TRUE(readPng(dir + "/gl.png", &still));
    ASSERT_EQ(still.width, width);
    ASSERT_EQ(still.height, height);
    int differing = 0, largest = 0;
    for (size_t i = 0; i < expected.size(); i++) {
      int d = abs((int)expected[i] - (int)still.rgb[i]);
      differing += d != 0;
      largest = std::max(largest, d);
    }
    EXPECT_EQ(differing, 0) << "at " << at << " ms: " << differing << " bytes differ, by up to " << largest;
  }
}

}  // namespace
