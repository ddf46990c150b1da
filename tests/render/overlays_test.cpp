// Late overlays, flicker overlays and the noise layer, on real GL.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/render.h"
#include "show_fixture.h"
#include "textures/textures.h"

namespace {

class OverlaysTest : public testing::Test {
 protected:
  void SetUp() override {
    openHarnessOrFail();
    startStandardShow();
    paintVideo(0, flatQuadrants({0, 0, 0, 255}));  // a black backdrop under the overlays
  }
};

// Random draws made by one frame at t.
uint64_t drawsOfFrame(int32_t t) {
  uint64_t before = demoRandomDrawsForTests();
  renderFrames({t});
  return demoRandomDrawsForTests() - before;
}

// Puts the random sequence at its k-th value and returns the next `n` values,
// leaving the sequence at its k-th value again.
std::vector<int32_t> randomValuesAt(int k, int n) {
  std::vector<int32_t> values;
  restartDemoRandom();
  for (int i = 0; i < k + n; i++) {
    int32_t r = demoRandom();
    if (i >= k) values.push_back(r);
  }
  restartDemoRandom();
  for (int i = 0; i < k; i++) demoRandom();
  return values;
}

// Points across the whole window, the edges included (overlays and noise lie
// at depths 18 and 17 and overfill it).
const int edgeSamples[][2] = {{0, 0}, {799, 0}, {0, 599}, {799, 599}, {200, 150}, {600, 450}};

// Late overlays: slot 0 means none. They take the backdrop's colour.
TEST_F(OverlaysTest, LateOverlaysShowTintedInTheirWindows) {
  const struct {
    int32_t t, slot;
  } cases[] = {{137000, 0}, {137001, 12}, {137999, 12}, {138000, 0}, {140000, 0}, {140001, 13},
               {140999, 13}, {141000, 0}, {143000, 0}, {143001, 14}, {143999, 14}, {144000, 0},
               {146000, 0}, {146001, 15}, {146999, 15}, {147000, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "t = " << c.t);
    renderFrames({c.t});
    Rgb want = c.slot ? tinted(standardPictures[c.slot], tintR, tintG, tintB) : Rgb{0, 0, 0};
    for (auto& p : edgeSamples) EXPECT_TRUE(pixelNear(p[0], p[1], want));
  }
}

// Flicker overlays: one per frame from 161519 on, white at alpha
// 0.5 + r / 60000 with r the frame's first random value.
TEST_F(OverlaysTest, FlickerOverlaysFollowEachOtherAtARandomAlpha) {
  const struct {
    int32_t t, slot;
  } cases[] = {{161518, 0}, {161519, 16}, {162818, 16}, {162819, 17}, {164397, 17}, {164398, 18},
               {165976, 18}, {165977, 19}, {167300, 19}, {167301, 20}, {174000, 20}, {2000000000, 20}};
  int k = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "t = " << c.t);
    int32_t r = randomValuesAt(k += 7, 1)[0];
    uint64_t draws = drawsOfFrame(c.t);
    EXPECT_EQ(draws, c.slot ? 5u : 4u);  // the flicker value, then the noise quad's four
    Rgb want = {0, 0, 0};
    if (c.slot) {
      float alpha = std::min(1.0f, 0.5f + r / 60000.0f);
      want = tinted(standardPictures[c.slot], alpha, alpha, alpha);
    }
    for (auto& p : edgeSamples) EXPECT_TRUE(pixelNear(p[0], p[1], want));
  }
}

TEST_F(OverlaysTest, EveryFlickerFrameDrawsAFreshAlpha) {
  std::vector<int32_t> r = randomValuesAt(0, 10);
  renderFrames({170000});
  Rgb first = readPixel(400, 300);
  renderFrames({170000});
  Rgb second = readPixel(400, 300);
  EXPECT_EQ(demoRandomDrawsForTests(), 10u);
  EXPECT_NEAR(first.r, 255 * std::min(1.0f, 0.5f + r[0] / 60000.0f), 2);
  EXPECT_NEAR(second.r, 255 * std::min(1.0f, 0.5f + r[5] / 60000.0f), 2);
}

// The noise layer starts at 30001; its count is seen through the random
// draws (four per quad) and through the coverage of a faint noise texture.
// A scissor box around the centre keeps the 99-quad frames cheap to fill.
TEST_F(OverlaysTest, NoiseCountsAtTheBurstEdges) {
  putPicture(4, {255, 255, 255, 64});
  const struct {
    int32_t t, count;
  } cases[] = {{30000, 0},  {30001, 1},  {65329, 1},  {65330, 99}, {65349, 99}, {65350, 98},
               {67309, 1},  {67310, 0},  {67328, 0},  {67329, 1},  {76881, 1},  {76882, 99},
               {76901, 99}, {76902, 98}, {78861, 1},  {78862, 0},  {78880, 0},  {78881, 1},
               {84000, 1},  {109000, 1}, {156000, 1}, {161518, 1}};
  glEnable(GL_SCISSOR_TEST);
  glScissor(390, 290, 20, 20);
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "t = " << c.t);
    EXPECT_EQ(drawsOfFrame(c.t), 4u * c.count);
    Rgb centre = readPixel(400, 300);
    if (c.count == 0)
      EXPECT_LE(centre.g, 1);
    else if (c.count == 1)
      EXPECT_NEAR(centre.g, 64, 2);
    else
      EXPECT_GT(centre.g, 240);
  }
  glDisable(GL_SCISSOR_TEST);
  renderFrames({30001});
  for (auto& p : edgeSamples) EXPECT_TRUE(pixelNear(p[0], p[1], {64, 64, 64}));  // the whole window
}

// In flythrough frames the later layers see t + 1000: never an overlay, and
// exactly one noise quad whatever the scene itself draws.
TEST_F(OverlaysTest, FlythroughFramesDrawOneNoiseQuad) {
  for (int32_t t : {84001, 100000, 108999}) {
    SCOPED_TRACE(testing::Message() << "t = " << t);
    uint64_t frameDraws = drawsOfFrame(t);
    uint64_t before = demoRandomDrawsForTests();
    drawMeshScene(t);
    uint64_t sceneDraws = demoRandomDrawsForTests() - before;
    EXPECT_EQ(frameDraws - sceneDraws, 4u);
  }
}

// Where a window pixel samples the noise texture: the quad at depth 17 spans
// s from left to right and t from top to bottom, under a 45-degree view.
struct TexturePoint {
  double s, t;
};
TexturePoint noiseTexel(int x, int y, const std::vector<int32_t>& r) {
  double halfHeight = 17 * std::tan(22.5 * M_PI / 180), halfWidth = halfHeight * 800 / 600;
  double ex = (-1 + 2 * (x + 0.5) / 800) * halfWidth, ey = (1 - 2 * (y + 0.5) / 600) * halfHeight;
  double u = (ex + 11) / 22, v = (8.3 - ey) / 16.6;
  double top = -r[0] / 32000.0, bottom = 1 + r[1] / 32000.0, left = -r[2] / 32000.0, right = 1 + r[3] / 32000.0;
  return {left + (right - left) * u, top + (bottom - top) * v};
}

TEST_F(OverlaysTest, NoiseQuadShiftsTheRepeatingTextureByItsFourValues) {
  const Quadrants noise = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  putQuadrantPicture(4, noise);
  int checked = 0;
  for (int k : {0, 9, 23, 58}) {
    std::vector<int32_t> r = randomValuesAt(k, 4);
    renderFrames({40000});
    for (int y = 20; y < 600; y += 70)
      for (int x = 15; x < 800; x += 70) {
        TexturePoint p = noiseTexel(x, y, r);
        double fs = p.s - std::floor(p.s), ft = p.t - std::floor(p.t);
        auto nearBorder = [](double f) { return f < 0.05 || f > 0.95 || std::fabs(f - 0.5) < 0.05; };
        if (nearBorder(fs) || nearBorder(ft)) continue;
        const Rgba& c = ft < 0.5 ? (fs < 0.5 ? noise.topLeft : noise.topRight)
                                 : (fs < 0.5 ? noise.bottomLeft : noise.bottomRight);
        EXPECT_TRUE(pixelNear(x, y, tinted(c, 1, 1, 1))) << "k = " << k;
        checked++;
      }
  }
  EXPECT_GT(checked, 100);
}

// Slots beyond the table: the noise layer is an opaque white quad.
TEST_F(OverlaysTest, MissingNoiseTextureGivesAWhiteScreen) {
  startShow(3);
  renderFrames({50000});
  for (auto& p : edgeSamples) EXPECT_TRUE(pixelNear(p[0], p[1], {255, 255, 255}));
}

}  // namespace
