// Frame setup and the GL textures of the table, on real GL.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "common/timeline.h"
#include "render/render.h"
#include "show_fixture.h"
#include "textures/textures.h"
#include "video/video.h"

namespace {

const double degrees = M_PI / 180;

// A parameter or level size of texture `name`, keeping the binding as it was.
GLint textureParameter(uint32_t name, GLenum parameter) {
  GLint was = 0, value = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &was);
  glBindTexture(GL_TEXTURE_2D, name);
  if (parameter == GL_TEXTURE_WIDTH || parameter == GL_TEXTURE_HEIGHT)
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
  else
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
  glBindTexture(GL_TEXTURE_2D, (GLuint)was);
  return value;
}

// The projection's vertical scale 1 / tan(fovy / 2) for a field of view in degrees.
double projectionScale(double fovyDegrees) { return 1 / std::tan(fovyDegrees / 2 * degrees); }

void projection(double m[16]) { glGetDoublev(GL_PROJECTION_MATRIX, m); }

class FrameTest : public testing::Test {
 protected:
  void SetUp() override { openHarnessOrFail(); }
};

TEST_F(FrameTest, FirstFrameCreatesOneTexturePerSlotWithItsParameters) {
  startStandardShow();
  renderFrames({1000});
  std::set<uint32_t> names;
  for (int i = 0; i <= 20; i++) {
    uint32_t name = renderState.slotTextures[i];
    EXPECT_NE(name, 0u) << "slot " << i;
    names.insert(name);
    EXPECT_EQ(textureParameter(name, GL_TEXTURE_WIDTH), fixtureSize) << "slot " << i;
    EXPECT_EQ(textureParameter(name, GL_TEXTURE_HEIGHT), fixtureSize) << "slot " << i;
  }
  EXPECT_EQ(names.size(), 21u);
  EXPECT_EQ(renderState.slotTextures[21], 0u);
  EXPECT_TRUE(renderState.texturesUploaded);

  uint32_t video = renderState.slotTextures[0];
  EXPECT_EQ(textureParameter(video, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(textureParameter(video, GL_TEXTURE_WRAP_T), GL_REPEAT);
  EXPECT_EQ(textureParameter(video, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(textureParameter(video, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 1);

  // Pictures keep GL's defaults, and the creation frame leaves the last slot bound.
  EXPECT_EQ(textureParameter(renderState.slotTextures[1], GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
  EXPECT_EQ(boundTexture(), renderState.slotTextures[20]);
}

// The frame-start filter step acts on whatever the previous frame bound last:
// the last slot after the creation frame, then slot 0 of the refresh.
TEST_F(FrameTest, FrameStartFilterStepCompletesTheTextureLeftBound) {
  startStandardShow();
  renderFrames({1000, 1001});
  EXPECT_EQ(textureParameter(renderState.slotTextures[20], GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(textureParameter(renderState.slotTextures[0], GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(textureParameter(renderState.slotTextures[19], GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
  EXPECT_EQ(boundTexture(), renderState.slotTextures[0]);
  renderFrames({1002});
  EXPECT_EQ(textureParameter(renderState.slotTextures[0], GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

TEST_F(FrameTest, LaterFramesRefreshTheVideoFromItsBuffer) {
  startStandardShow();
  renderFrames({28001});
  EXPECT_TRUE(pixelNear(200, 150, tinted(standardVideo.topLeft, tintR, tintG, tintB)));
  Rgba red = {255, 0, 0, 255};
  paintVideo(0, flatQuadrants(red));
  renderFrames({28002});
  for (auto& p : wideSamples) EXPECT_TRUE(pixelNear(p[0], p[1], tinted(red, tintR, tintG, tintB)));
  // The refresh runs also while the backdrop is off screen.
  Rgba green = {0, 255, 0, 255};
  paintVideo(0, flatQuadrants(green));
  renderFrames({2000, 28003});
  EXPECT_TRUE(pixelNear(200, 150, tinted(green, tintR, tintG, tintB)));
}

// The texture is replaced only when the video step marks a new picture: a
// buffer changed behind the serial's back stays unseen.
TEST_F(FrameTest, AnUnchangedVideoPictureIsNotUploadedAgain) {
  startStandardShow();
  renderFrames({28001});
  Rgba red = {255, 0, 0, 255};
  paintVideo(0, flatQuadrants(red));
  textureTable.slots[0].pixelsSerial--;  // the same serial as the creation frame's
  renderFrames({28002});
  EXPECT_TRUE(pixelNear(200, 150, tinted(standardVideo.topLeft, tintR, tintG, tintB)));
  textureTable.slots[0].pixelsSerial++;
  renderFrames({28003});
  EXPECT_TRUE(pixelNear(200, 150, tinted(red, tintR, tintG, tintB)));
}

TEST_F(FrameTest, BlackBeforeTheFirstSlideWithoutFlushOrNoise) {
  startStandardShow();
  putPicture(4, {255, 0, 255, 255});  // noise that would show if drawn
  uint64_t before = demoRandomDrawsForTests();
  renderFrames({0, 1500, 2999});
  EXPECT_EQ(demoRandomDrawsForTests(), before);
  for (int y : {0, 300, 599})
    for (int x : {0, 400, 799}) EXPECT_TRUE(pixelNear(x, y, {0, 0, 0}, 0));
}

TEST_F(FrameTest, ProjectionIs45DegreesAndWobblesOnlyAfterAPhaseWasSet) {
  startStandardShow();
  renderFrames({28001});
  double m[16];
  projection(m);
  EXPECT_NEAR(m[5], projectionScale(45), 1e-6);
  EXPECT_NEAR(m[0], m[5] * 600 / 800, 1e-6);                 // aspect 800 / 600
  EXPECT_NEAR(m[10], -(100 + 0.1) / (100 - 0.1), 1e-6);       // near 0.1, far 100
  EXPECT_NEAR(m[14], -2 * 100 * 0.1 / (100 - 0.1), 1e-6);
  // The quad fills the height (its top texels blend with the bottom ones: the texture repeats).
  EXPECT_NEAR(readPixel(200, 0).g, 178, 2);
  EXPECT_NEAR(readPixel(200, 599).g, 178, 2);

  renderState.fovPhase = 1.0f;  // as a mesh frame leaves it
  renderFrames({28002});
  projection(m);
  EXPECT_NEAR(m[5], projectionScale(45 + 10 * std::sin(1.0)), 1e-5);
  EXPECT_EQ(renderState.fovPhase, 0.0f);
  // Wider view: the backdrop no longer reaches the top and bottom edges.
  EXPECT_TRUE(pixelNear(200, 30, {0, 0, 0}, 0));
  EXPECT_TRUE(pixelNear(200, 570, {0, 0, 0}, 0));
  EXPECT_TRUE(pixelNear(250, 180, tinted(standardVideo.topLeft, tintR, tintG, tintB)));

  renderFrames({28003});
  projection(m);
  EXPECT_NEAR(m[5], projectionScale(45), 1e-6);
}

// Whatever the flythrough leaves in fovPhase, the next frame's view uses it.
TEST_F(FrameTest, FrameAfterAMeshFrameUsesThePhaseItLeft) {
  startStandardShow();
  renderFrames({84500});
  float phase = renderState.fovPhase;
  renderFrames({84501});
  double m[16];
  projection(m);
  double fovy = phase != 0 ? 45 + 10 * std::sin((double)phase) : 45;
  EXPECT_NEAR(m[5], projectionScale(fovy), 1e-5);
}

// Every frame sets its own state, whatever the previous frame (or the
// flythrough) left behind.
TEST_F(FrameTest, FrameSetupRestoresTheStateTheLayersDrawIn) {
  startStandardShow();
  renderFrames({6000});
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glEnable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glClearColor(1, 1, 1, 1);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(3, 2, 1);
  glMatrixMode(GL_PROJECTION);
  renderFrames({6001});
  for (int i = 0; i < 4; i++) {
    const Rgba* q = &standardSlide1.topLeft;
    EXPECT_TRUE(pixelNear(squareSamples[i][0], squareSamples[i][1], tinted(q[i], 1, 1, 1))) << "quadrant " << i;
  }
  EXPECT_TRUE(pixelNear(50, 300, {0, 0, 0}, 0));  // cleared to black outside the slide
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint mode = 0, hint = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(hint, GL_NICEST);
  double mv[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  for (int i = 0; i < 16; i++) EXPECT_EQ(mv[i], i % 5 == 0 ? 1.0 : 0.0);
}

// No textures at all: slot 0 is a 0 x 0 texture, every other slot name 0,
// and every layer draws a flat quad in its own colour.
TEST_F(FrameTest, EmptyTableGivesFlatQuads) {
  startShow(-1);
  renderFrames({6000});
  EXPECT_NE(renderState.slotTextures[0], 0u);
  EXPECT_EQ(textureParameter(renderState.slotTextures[0], GL_TEXTURE_WIDTH), 0);
  EXPECT_EQ(renderState.slotTextures[1], 0u);
  for (auto& p : squareSamples) EXPECT_TRUE(pixelNear(p[0], p[1], {255, 255, 255}));
  EXPECT_TRUE(pixelNear(50, 300, {0, 0, 0}, 0));
  renderFrames({28001});
  Rgba white = {255, 255, 255, 255};
  for (auto& p : wideSamples) EXPECT_TRUE(pixelNear(p[0], p[1], tinted(white, tintR, tintG, tintB)));
  renderFrames({30001});  // the noise layer: an opaque white quad over everything
  for (int y : {0, 300, 599})
    for (int x : {0, 400, 799}) EXPECT_TRUE(pixelNear(x, y, {255, 255, 255}));
}

TEST_F(FrameTest, OnlyTheVideoSlotCreatesOnlyItsTexture) {
  startShow(0);
  putVideo(0, standardVideo);
  renderFrames({6000, 6001});
  EXPECT_EQ(renderState.slotTextures[1], 0u);
  for (auto& p : squareSamples) EXPECT_TRUE(pixelNear(p[0], p[1], {255, 255, 255}));  // slide 1: flat
  renderFrames({28001});
  EXPECT_TRUE(pixelNear(600, 450, tinted(standardVideo.bottomRight, tintR, tintG, tintB)));
}

// Slots whose buffers do not have the layout their position implies are
// uploaded as what they hold, or as 0 x 0 when nothing readable is there.
TEST_F(FrameTest, PictureInTheVideoSlotShowsAsThePicture) {
  startShow(0);
  putQuadrantPicture(0, standardSlide1);
  renderFrames({28001, 28002});  // creation, then the refresh
  const Rgba* q = &standardSlide1.topLeft;
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE(pixelNear(wideSamples[i][0], wideSamples[i][1], tinted(q[i], tintR, tintG, tintB)));
}

TEST_F(FrameTest, VideoSlotStaysFlatUntilItsFirstPictureThenShowsIt) {
  startShow(0);
  putUnadvancedVideo(0, standardVideo);
  renderFrames({28001, 28002});
  EXPECT_EQ(textureParameter(renderState.slotTextures[0], GL_TEXTURE_WIDTH), 0);
  Rgba white = {255, 255, 255, 255};
  for (auto& p : wideSamples) EXPECT_TRUE(pixelNear(p[0], p[1], tinted(white, tintR, tintG, tintB)));
  advanceVideo(0);
  renderFrames({28003});
  const Rgba* q = &standardVideo.topLeft;
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE(pixelNear(wideSamples[i][0], wideSamples[i][1], tinted(q[i], tintR, tintG, tintB)));
}

TEST_F(FrameTest, VideosInPictureSlotsShowTheirFrameOrNothing) {
  startStandardShow();
  putVideo(2, standardVideo);             // advanced: its RGB frame is a picture
  putUnadvancedVideo(3, standardVideo);   // placeholder only: a 0 x 0 texture
  renderFrames({15000, 15001});
  const Rgba* q = &standardVideo.topLeft;
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE(pixelNear(squareSamples[i][0], squareSamples[i][1], tinted(q[i], 1, 1, 1)));
  renderFrames({24000, 24001});
  EXPECT_EQ(textureParameter(renderState.slotTextures[3], GL_TEXTURE_WIDTH), 0);
  for (auto& p : squareSamples) EXPECT_TRUE(pixelNear(p[0], p[1], {255, 255, 255}));
}

// The renderer trusts only what a slot records: a buffer with fewer bytes
// than its size and layout need, or with no known layout, is never read.
TEST_F(FrameTest, SlotsAreReadOnlyAsFarAsTheirRecordedBytesReach) {
  struct Case {
    PixelLayout layout;
    int64_t bytes;
    int width;  // of the slot's texture after the first frame
  };
  const Case cases[] = {{pixelsRgba, fixtureSize * fixtureSize * 4, fixtureSize},
                        {pixelsRgba, fixtureSize * fixtureSize * 4 - 1, 0},
                        {pixelsRgb, fixtureSize * fixtureSize * 3, fixtureSize},
                        {pixelsRgb, fixtureSize * fixtureSize * 3 - 1, 0},
                        {pixelsUnknown, fixtureSize * fixtureSize * 4, 0}};
  for (const Case& c : cases) {
    startShow(2);
    putQuadrantPicture(2, standardSlide1);
    textureTable.slots[2].layout = c.layout;
    textureTable.slots[2].pixelBytes = c.bytes;
    renderFrames({15000});
    EXPECT_EQ(textureParameter(renderState.slotTextures[2], GL_TEXTURE_WIDTH), c.width)
        << "layout " << c.layout << ", " << c.bytes << " bytes";
  }
}

// Level 0 of texture `name` read back as `format` (GL_RGB or GL_RGBA).
std::vector<uint8_t> textureLevel(uint32_t name, GLenum format) {
  GLint width = textureParameter(name, GL_TEXTURE_WIDTH), height = textureParameter(name, GL_TEXTURE_HEIGHT);
  std::vector<uint8_t> texels((size_t)width * height * (format == GL_RGBA ? 4 : 3));
  GLint was = 0, packing = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &was);
  glGetIntegerv(GL_PACK_ALIGNMENT, &packing);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, (GLuint)was);
  glPixelStorei(GL_PACK_ALIGNMENT, packing);
  return texels;
}

// Texels that tell every row and column apart, so a band put a row off shows.
void fillPattern(uint8_t* pixels, int64_t bytes, int seed) {
  for (int64_t i = 0; i < bytes; i++) pixels[i] = (uint8_t)((i * 2654435761u + (uint64_t)seed * 97) >> 13);
}

// Pictures of more than a few megabytes go to GL in bands of rows, with a
// look for Escape between two; the texture ends as one upload makes it, at
// creation and when the video gives a new picture. Sizes whose rows do not
// fill the last band evenly.
TEST_F(FrameTest, LargePicturesReachTheirTexturesWholeBandByBand) {
  const int videoWidth = 1501, videoHeight = 1203;   // RGB, 5.4 MB
  const int pictureWidth = 1100, pictureHeight = 999;  // RGBA, 4.4 MB
  startShow(1);
  TextureSlot& video = textureTable.slots[0];
  VideoStream stream = {};
  stream.rgbBufferSize = videoWidth * videoHeight * 3;
  std::vector<uint8_t> frame((size_t)stream.rgbBufferSize);
  stream.rgbBuffer = frame.data();
  video.kind = Video;
  video.video = &stream;
  video.width = videoWidth;
  video.height = videoHeight;
  video.pixels = stream.rgbBuffer;
  video.layout = pixelsRgb;
  video.pixelBytes = stream.rgbBufferSize;
  fillPattern(frame.data(), stream.rgbBufferSize, 1);

  TextureSlot& picture = textureTable.slots[1];
  std::vector<uint8_t> rgba((size_t)pictureWidth * pictureHeight * 4);
  fillPattern(rgba.data(), (int64_t)rgba.size(), 2);
  picture.kind = Image;
  picture.width = pictureWidth;
  picture.height = pictureHeight;
  picture.pixels = rgba.data();
  picture.layout = pixelsRgba;
  picture.pixelBytes = (int64_t)rgba.size();

  renderFrames({1000});
  EXPECT_TRUE(textureLevel(renderState.slotTextures[0], GL_RGB) == frame) << "the video at creation";
  EXPECT_TRUE(textureLevel(renderState.slotTextures[1], GL_RGBA) == rgba) << "the picture at creation";

  fillPattern(frame.data(), stream.rgbBufferSize, 3);
  video.pixelsSerial++;
  renderFrames({1040});
  EXPECT_TRUE(textureLevel(renderState.slotTextures[0], GL_RGB) == frame) << "the video's next picture";
  // The table does not own these buffers.
  video = TextureSlot{};
  picture = TextureSlot{};
}

// A late picture's stand-in: one transparent pixel.
void putStandIn(int32_t slot) {
  TextureSlot& s = textureTable.slots[slot];
  s.width = s.height = 1;
  s.pixels = new uint8_t[4]{0, 0, 0, 0};
  s.pixelBytes = 4;
}

// The web page loads pictures first seen late after its start: until then a
// slot holds one transparent pixel, and when the picture comes its texture
// gets it as level 0 (respecifySlotTexture). From then on every frame is the
// one the show draws with the picture there from the start, down to the
// filters the frames left on each texture (the slides take theirs from the
// frame before); before it the slot draws nothing.
TEST_F(FrameTest, APictureGivenAgainLaterDrawsAsIfItWasThereFromTheStart) {
  const int32_t late[] = {2, 12, 16};  // slide 2 (11.5 s), the first late overlay, the first closing picture
  const std::vector<int32_t> before = {1000, 3000, 12999};
  const std::vector<int32_t> after = {13000, 13001, 13002, 28001, 136500, 137500, 137501, 161600, 162000};
  auto run = [&](bool standIns, std::vector<std::vector<uint8_t>>* frames, std::vector<GLint>* filters) {
    startStandardShow();
    if (standIns)
      for (int32_t slot : late) putStandIn(slot);
    for (int32_t t : before) renderFrames({t});
    if (standIns) {
      for (int32_t slot : late) {
        putPicture(slot, standardPictures[slot]);
        respecifySlotTexture(slot);
      }
    }
    for (int32_t t : after) {
      renderFrames({t});
      frames->push_back(readFrame());
    }
    for (int32_t i = 0; i <= 20; i++)
      filters->push_back(textureParameter(renderState.slotTextures[i], GL_TEXTURE_MIN_FILTER));
    GLint boundSlot = -1;  // the slot whose texture is bound (names differ between runs)
    for (int32_t i = 0; i <= 20; i++)
      if (renderState.slotTextures[i] == boundTexture()) boundSlot = i;
    filters->push_back(boundSlot);
  };
  std::vector<std::vector<uint8_t>> whole, came;
  std::vector<GLint> wholeFilters, cameFilters;
  run(false, &whole, &wholeFilters);
  run(true, &came, &cameFilters);
  for (size_t i = 0; i < after.size(); i++) EXPECT_TRUE(whole[i] == came[i]) << "frame at " << after[i] << " ms";
  EXPECT_EQ(wholeFilters, cameFilters);

  // A stand-in still there when its slot is on draws nothing: the overlay's
  // frame is the backdrop's alone.
  std::vector<std::vector<uint8_t>> waiting;
  startStandardShow();
  putStandIn(12);
  for (int32_t t : {1000, 136500, 137500}) {
    renderFrames({t});
    waiting.push_back(readFrame());
  }
  EXPECT_TRUE(waiting[2] == waiting[1]);
  EXPECT_FALSE(whole[5] == whole[4]);  // where the overlay shows once it is in
}

// The page decides which pictures come after its prompt by the first time
// the show draws each slot: no frame before it binds the slot's texture, the
// frame at it does. A layer's bind shows in what a skipped frame records:
// the texture bound last (the slides and the backdrop, before any later
// layer draws) or the nearest filter the overlay quads set. (A first frame
// that binds nothing leaves the last slot bound, as the creation does: the
// last slot, a closing picture, shows by its filter alone.)
TEST_F(FrameTest, EachSlotIsFirstDrawnWhenTheTimelineSays) {
  startStandardShow();
  auto drawnAt = [](int32_t slot, int32_t t) {
    restartShowState();
    skipFrame(t);
    const SkipCarry& carry = renderState.skipped;
    return (slot < 20 && carry.bound == slot) || carry.filters[slot] == filterNearest;
  };
  for (int32_t slot = 0; slot <= 20; slot++) {
    int32_t first = slotFirstDrawnMs(slot);
    ASSERT_GT(first, 0) << "slot " << slot;
    EXPECT_TRUE(drawnAt(slot, first)) << "slot " << slot << " at " << first << " ms";
    EXPECT_FALSE(drawnAt(slot, first - 1)) << "slot " << slot << " at " << first - 1 << " ms";
    for (int32_t t = 0; t < first; t += 25) ASSERT_FALSE(drawnAt(slot, t)) << "slot " << slot << " at " << t << " ms";
  }
  EXPECT_EQ(slotFirstDrawnMs(21), -1);
  EXPECT_EQ(slotFirstDrawnMs(-1), -1);
}

}  // namespace
