// The default show on real GL: data/demo.script loaded from the source tree,
// the player's sequence from 0 (the video advanced every 40 ms of demo time;
// a frame drawn every 400 ms, and every 40 ms in the last 200 ms before each
// key moment) and the frame at each key moment read back and judged
// as a viewer would: the slides read, the backdrop is warm and not drowned by
// the noise, the bursts burn warm with the grain red-brown beside the
// backdrop and the scene reading through them, the flythrough shows its ground with
// captions as dark as a third of opacity allows and no edge where the noise
// quad stops, the overlays and closing pictures show. With VANTOR_STILLS_DIR set, every still
// is also written there as a PNG, for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Relative luminance (sRGB) of a pixel.
double luminanceOf(const uint8_t* p) {
  auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(p[0] / 255.0) + 0.7152 * linear(p[1] / 255.0) + 0.0722 * linear(p[2] / 255.0);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Contrast of a caption's letters against the warm ground, in the band where
// the captions lie: the ground is the band's upper quartile; the letters, the
// median of the pixels well darker than it (the letters at a third of their
// opacity keep about 40 % of its luminance) but not as dark as the model's
// black outlines.
void judgeCaptionContrast(const Frame& f) {
  std::vector<double> band;
  for (int y = 360; y < 540; y++)
    for (int x = 80; x < 720; x++) band.push_back(luminanceOf(f.at(x, y)));
  std::vector<double> sorted = band;
  std::sort(sorted.begin(), sorted.end());
  const double ground = sorted[sorted.size() * 3 / 4];
  std::vector<double> letters;
  for (double l : band)
    if (l > 0.25 * ground && l < 0.6 * ground) letters.push_back(l);
  ASSERT_GT(letters.size(), size_t(4000)) << "no large dark letters";
  const double contrast = (ground + 0.05) / (median(letters) + 0.05);
  printf("[ figures  ] caption contrast %.3f:1 (%zu letter pixels)\n", contrast, letters.size());
  EXPECT_GE(contrast, 2.15);
}

// The noise quad's edge, in a frame whose field of view is near its widest
// (55 degrees): the quad at depth 17 stops about 27 px inside the left and
// right edges. The warm ground outside it and the ground seen through the
// grain inside must look the same (the model's dark outlines left out).
void judgeGrainEdge(const Frame& f) {
  double outside[3] = {0, 0, 0}, inside[3] = {0, 0, 0};
  int outsideCount = 0, insideCount = 0;
  for (int y = 40; y < height - 40; y++)
    for (int x = 0; x < width; x++) {
      const int fromEdge = std::min(x, width - 1 - x);
      const bool out = fromEdge < 18, in = fromEdge >= 36 && fromEdge < 90;
      const uint8_t* p = f.at(x, y);
      if (!(out || in) || p[0] < 200) continue;  // outlines and their smoothed edges
      for (int k = 0; k < 3; k++) (out ? outside : inside)[k] += p[k];
      (out ? outsideCount : insideCount)++;
    }
  ASSERT_GT(outsideCount, 5000);
  ASSERT_GT(insideCount, 5000);
  double worst = 0;
  for (int k = 0; k < 3; k++) worst = std::max(worst, std::fabs(outside[k] / outsideCount - inside[k] / insideCount));
  printf("[ figures  ] grain edge: outside (%.1f, %.1f, %.1f), inside (%.1f, %.1f, %.1f), largest difference %.2f\n",
         outside[0] / outsideCount, outside[1] / outsideCount, outside[2] / outsideCount, inside[0] / insideCount,
         inside[1] / insideCount, inside[2] / insideCount, worst);
  EXPECT_LT(worst, 2.0) << "the noise quad's edge shows";
}

// Luminance at the given share (0..1) of a frame's pixels, darkest first (every second pixel each way).
double luminanceShare(const Frame& f, double share) {
  std::vector<double> l;
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2) l.push_back(luminanceOf(f.at(x, y)));
  std::nth_element(l.begin(), l.begin() + long(share * l.size()), l.end());
  return l[size_t(share * l.size())];
}

// Half-way through a burst the scene reads through the flash and the grain:
// its darks stay dark against its lights, and all of it warm.
void judgeBurstReadsThrough(const Frame& f) {
  const double dark = luminanceShare(f, 0.1), light = luminanceShare(f, 0.9);
  const Mean m = meanOf(f, 0, 0, width, height);
  printf("[ figures  ] burst at 66.3 s: (%.0f, %.0f, %.0f), luminance %.3f at the darkest tenth, %.3f at the lightest\n",
         m.r, m.g, m.b, dark, light);
  EXPECT_LT(dark, 0.2) << "the burst washes the scene out";
  EXPECT_GT(light, 2.5 * dark) << "the burst washes the scene out";
  EXPECT_GT(m.r - m.b, 100) << "the burst is warm";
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
       // Nearly a hundred layers of grain over the backdrop burning white-hot:
       // bright and a saturated orange, not the beige of the grain alone.
       const Mean m = meanOf(f, 0, 0, width, height);
       EXPECT_GT(m.r, 220) << "the burst is bright";
       EXPECT_GT(m.r - m.b, 140) << "the burst is warm, not beige";
       EXPECT_GT(m.g, m.b + 60) << "orange, not red";
       // Beside the backdrop the grain lies over black: red-brown, not khaki.
       const Mean left = meanOf(f, 0, 100, 4, height - 100), right = meanOf(f, width - 4, 100, width, height - 100);
       printf("[ figures  ] burst at 65.4 s: (%.0f, %.0f, %.0f); beside the backdrop (%.0f, %.0f, %.0f) and (%.0f, %.0f, "
              "%.0f)\n",
              m.r, m.g, m.b, left.r, left.g, left.b, right.r, right.g, right.b);
       for (const Mean& bar : {left, right}) {
         EXPECT_GT(bar.r, 90) << "the grain beside the backdrop";
         EXPECT_GT(bar.r, 1.45 * bar.g) << "khaki beside the backdrop";
       }
     }},
    {66300, "a noise burst half-way", judgeBurstReadsThrough},
    {86000, "the flythrough, caption 1 at its clearest", judgeCaptionContrast},
    {90000, "the flythrough", [](const Frame& f) { EXPECT_GT(meanOf(f, 0, 0, width, height).r, 150) << "warm ground"; }},
    {90480, "the flythrough at its widest view", judgeGrainEdge},
    {101000, "the flythrough, caption 6 at its clearest",
     [](const Frame& f) {
       EXPECT_GT(meanOf(f, 0, 0, width, height).r, 140) << "warm ground";
       judgeCaptionContrast(f);
     }},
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
  inSourceDir([&] { output = captureStdout([] { loadDemoScript(nullptr); }); });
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
