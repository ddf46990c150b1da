// Picture slides and the video backdrop, on real GL.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "render/render.h"
#include "show_fixture.h"
#include "textures/textures.h"

namespace {

class SlidesTest : public testing::Test {
 protected:
  void SetUp() override { openHarnessOrFail(); }
};

// Colour of quadrant i of the slide in `slot` of the standard show.
Rgba slidePicture(int32_t slot, int i) {
  return slot == 1 ? (&standardSlide1.topLeft)[i] : standardPictures[slot];
}

// The slide schedule at its edges: slot 0 means no slide. Each case draws
// t - 1 first, so a slide already bound then shows its picture at t.
struct SlideCase {
  int32_t t;
  int32_t slot;
  float h;
};
const SlideCase slideCases[] = {
    {2999, 0, 0},       {3000, 1, 0.0f},          {4500, 1, 0.5f},          {5999, 1, 2999 / 3000.0f},
    {6000, 1, 1},       {7499, 1, 1},             {7500, 1, 1},             {9000, 1, 0.5f},
    {10499, 1, 1 - 2999 / 3000.0f},                {10500, 0, 0},            {11499, 0, 0},
    {11500, 2, 0},      {13000, 2, 0.5f},         {14500, 2, 1},            {15999, 2, 1},
    {16000, 2, 1},      {18999, 2, 1 - 2999 / 3000.0f},                     {19000, 0, 0},
    {19999, 0, 0},      {20000, 3, 0},            {22999, 3, 2999 / 3000.0f}, {23000, 3, 1},
    {24499, 3, 1},      {24500, 3, 1},            {27499, 3, 1 - 2999 / 3000.0f}, {27500, 0, 0},
    {28000, 0, 0},
};

TEST_F(SlidesTest, ScheduleGivesTheSlideAndItsBrightness) {
  startStandardShow();
  renderFrames({1000});
  const float sentinel[4] = {0.25f, 0.5f, 0.75f, 0.125f};
  for (const SlideCase& c : slideCases) {
    SCOPED_TRACE(testing::Message() << "t = " << c.t);
    renderFrames({c.t - 1});
    glColor4fv(sentinel);
    renderFrames({c.t});
    float colour[4];
    currentColour(colour);
    if (c.slot == 0) {
      EXPECT_EQ(colour[0], sentinel[0]) << "no slide sets a colour";
      EXPECT_EQ(boundTexture(), renderState.slotTextures[0]);
      for (auto& p : squareSamples) EXPECT_TRUE(pixelNear(p[0], p[1], {0, 0, 0}, 0));
      continue;
    }
    EXPECT_FLOAT_EQ(colour[0], c.h);
    EXPECT_FLOAT_EQ(colour[1], c.h);
    EXPECT_FLOAT_EQ(colour[2], c.h);
    EXPECT_EQ(colour[3], 1.0f);
    EXPECT_EQ(boundTexture(), renderState.slotTextures[c.slot]);
    for (int i = 0; i < 4; i++)
      EXPECT_TRUE(pixelNear(squareSamples[i][0], squareSamples[i][1], tinted(slidePicture(c.slot, i), c.h, c.h, c.h)))
          << "quadrant " << i;
    EXPECT_TRUE(pixelNear(50, 300, {0, 0, 0}, 0)) << "outside the square";
  }
}

// A slide texture is created without a filter and completes only at the next
// frame's start: its first frame shows a flat grey square of brightness h.
TEST_F(SlidesTest, FirstFrameOfASlideIsFlatGreyThenThePicture) {
  startStandardShow();
  renderFrames({2000, 4500});
  for (auto& p : squareSamples) EXPECT_TRUE(pixelNear(p[0], p[1], {128, 128, 128}, 1));
  renderFrames({4501});
  float h = 1501 / 3000.0f;
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE(pixelNear(squareSamples[i][0], squareSamples[i][1], tinted(slidePicture(1, i), h, h, h)));
  renderFrames({14000});  // slide 2 bound for the first time
  for (auto& p : squareSamples) EXPECT_TRUE(pixelNear(p[0], p[1], {212, 212, 212}, 1));
  renderFrames({14001});
  for (auto& p : squareSamples) EXPECT_TRUE(pixelNear(p[0], p[1], tinted(standardPictures[2], 2501 / 3000.0f, 2501 / 3000.0f, 2501 / 3000.0f)));
}

// The backdrop shows the video times the warm tint inside its windows.
TEST_F(SlidesTest, BackdropWindowsShowTheTintedVideo) {
  startStandardShow();
  const struct {
    int32_t t;
    bool on;
  } cases[] = {{28000, false}, {28001, true}, {30000, true}, {84000, true},
               {110000, false}, {110001, true}, {155999, true}, {156000, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "t = " << c.t);
    renderFrames({c.t});
    for (int i = 0; i < 4; i++) {
      Rgb want = c.on ? tinted((&standardVideo.topLeft)[i], tintR, tintG, tintB) : Rgb{0, 0, 0};
      EXPECT_TRUE(pixelNear(wideSamples[i][0], wideSamples[i][1], want)) << "quadrant " << i;
    }
  }
}

// 84999 and 85000 lie in the flythrough's frames, which clear the screen
// first: the layer itself is checked at those times, over a black frame.
TEST_F(SlidesTest, BackdropLayerEndsAt84999) {
  startStandardShow();
  renderFrames({1000});
  drawBackdropLayer(84999);
  EXPECT_TRUE(pixelNear(600, 450, tinted(standardVideo.bottomRight, tintR, tintG, tintB)));
  renderFrames({1001});
  drawBackdropLayer(85000);
  for (auto& p : wideSamples) EXPECT_TRUE(pixelNear(p[0], p[1], {0, 0, 0}, 0));
}

}  // namespace
