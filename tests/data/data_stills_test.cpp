// The default show on real GL: data/demo.script loaded from the source tree,
// the player's sequence from 0 (the video advanced every 40 ms of demo time;
// a frame drawn every 400 ms, and every 40 ms in the last 200 ms before each
// key moment) and the frame at each key moment read back and judged
// as a viewer would: the slides read, the backdrop is warm and not drowned by
// the noise, the bursts are all noise, the flythrough shows its ground, the
// overlays and closing pictures show. With VANTOR_STILLS_DIR set, every still
// is also written there as a PNG, for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "data_support.h"
#include "glharness.h"
#include "render/render.h"
#include "runtime/framestep.h"
#include "script/script.h"
#include "support.h"
#include "textures/textures.h"
#include "video/video.h"

namespace {

constexpr int width = 800, height = 600;

struct Frame {
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Mean of each channel over a rectangle.
struct Mean {
  double r, g, b;
};

Mean meanOf(const Frame& f, int x0, int y0, int x1, int y1) {
  double sum[3] = {0, 0, 0};
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      for (int k = 0; k < 3; k++) sum[k] += f.at(x, y)[k];
  const double n = double(x1 - x0) * (y1 - y0);
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// Pixels of a rectangle whose brightest channel reaches `level`.
int countBright(const Frame& f, int x0, int y0, int x1, int y1, int level) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const uint8_t* p = f.at(x, y);
      n += std::max({p[0], p[1], p[2]}) >= level;
    }
  return n;
}

void writeStill(const Frame& f, const std::string& path) { writePng(path, f.at(0, 0), width, height, 3); }

// What a viewer should see at one moment of the show.
struct Moment {
  int32_t t;
  const char* what;
  void (*judge)(const Frame& f);
};

const Moment moments[] = {
    {3000, "slide 1 starting from black",
     [](const Frame& f) { EXPECT_LT(countBright(f, 0, 0, width, height, 16), width * height / 100); }},
    {6000, "slide 1 at full light",
     [](const Frame& f) {
       EXPECT_GT(countBright(f, 150, 200, 650, 330, 200), 3000) << "the title";
       EXPECT_EQ(countBright(f, 0, 0, 95, height, 8), 0) << "left of the square slide";
       EXPECT_EQ(countBright(f, 705, 0, width, height, 8), 0) << "right of the square slide";
     }},
    {28001, "the backdrop appears",
     [](const Frame& f) {
       const Mean m = meanOf(f, 0, 0, width, height);
       EXPECT_GT(m.r, 60);
       EXPECT_GT(m.r, m.b + 40) << "tinted warm";
     }},
    {50000, "the backdrop under the noise",
     [](const Frame& f) {
       const Mean m = meanOf(f, 0, 0, width, height);
       EXPECT_GT(m.r, m.b + 30) << "the noise hides the backdrop";
     }},
    {65400, "a noise burst",
     [](const Frame& f) {
       const Mean m = meanOf(f, 0, 0, width, height);
       EXPECT_LT(std::abs(m.r - m.b), 25) << "the burst is grey noise all over";
       EXPECT_GT(m.g, 60);
     }},
    {90000, "the flythrough", [](const Frame& f) { EXPECT_GT(meanOf(f, 0, 0, width, height).r, 150) << "warm ground"; }},
    {101000, "the flythrough, caption 6 at its clearest",
     [](const Frame& f) { EXPECT_GT(meanOf(f, 0, 0, width, height).r, 140) << "warm ground"; }},
    {102000, "the flythrough, between captions",
     [](const Frame& f) { EXPECT_GT(meanOf(f, 0, 0, width, height).r, 150) << "warm ground"; }},
    {137500, "the first countdown picture over the backdrop",
     [](const Frame& f) {
       EXPECT_GT(countBright(f, 300, 200, 500, 400, 150), 2000) << "the numeral";
     }},
    {165000, "a closing picture",
     [](const Frame& f) {
       EXPECT_GT(countBright(f, 100, 220, 700, 380, 120), 1500) << "the credit's letters";
       EXPECT_LT(meanOf(f, 0, 0, width, 120).r, 60) << "black above";
     }},
};

TEST(DefaultShowStills, KeyMomentsLookAsDesigned) {
  throwOnFatal();
  resetScriptForTests();
  resetTexturesForTests();
  resetVideoForTests();
  resetRenderForTests();
  std::string output;
  inSourceDir([&] { output = captureStdout([] { loadDemoScript(); }); });
  ASSERT_EQ(output, "");
  ASSERT_TRUE(openGlHarness(width, height));
  const char* stillsDir = getenv("VANTOR_STILLS_DIR");

  // The player's steps, 25 a second from 0. Drawing every one would take
  // minutes on a software renderer; what a frame shows depends only on its
  // time and on the frame before it, so only some are drawn.
  int32_t t = 0;
  for (const Moment& moment : moments) {
    for (; t < moment.t; t += 40) {
      if (t % 400 == 0 || moment.t - t <= 200)
        drawHarnessFrame(t);
      else
        advanceShowTo(t);
    }
    drawHarnessFrame(moment.t);
    const Frame frame{readFrame()};
    SCOPED_TRACE(std::to_string(moment.t) + " ms: " + moment.what);
    moment.judge(frame);
    if (stillsDir) writeStill(frame, std::string(stillsDir) + "/still_" + std::to_string(moment.t) + ".png");
  }
  swapHarness();
}

}  // namespace
