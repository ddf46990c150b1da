/*
 * Fills the global texture table with small synthetic pictures and videos, and compares rendered
 * pixels with the colours they should give. A show starts by resetting renderer and table, so
 * slots are filled only after that, and the GL harness must be open before a pixel or GL state is
 * read. Pictures and videos share one generator of four-quadrant pixels, so a sample point in each
 * quadrant tells which texture was drawn and which way up. A video's slot and its stream share one
 * RGB buffer once advanced, which lets a test repaint it between frames.
 */
#include "show_fixture.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "render/render.h"
#include "textures/textures.h"
#include "video/video.h"

const int squareSamples[4][2] = {{250, 150}, {550, 150}, {250, 450}, {550, 450}};
const int wideSamples[4][2] = {{200, 150}, {600, 150}, {200, 450}, {600, 450}};

// ASSERT_TRUE returns from this function only; called from SetUp, its fatal failure makes gtest
// skip the test body.
void openHarnessOrFail() { ASSERT_TRUE(openGlHarness(800, 600)) << "no GL context"; }

// lastIndex is inclusive: 20 prepares 21 slots, and -1 runs the loop zero times, leaving an empty
// table.
void startShow(int32_t lastIndex) {
  resetRenderForTests();
  resetTexturesForTests();
  textureTable.lastIndex = lastIndex;
  for (int32_t i = 0; i <= lastIndex; i++) textureTable.slots[i].index = i;
}

Quadrants flatQuadrants(Rgba c) { return {c, c, c, c}; }

static const Rgba& quadrantAt(const Quadrants& q, int x, int y) {
  bool right = x >= fixtureSize / 2, bottom = y >= fixtureSize / 2;
  return bottom ? (right ? q.bottomRight : q.bottomLeft) : (right ? q.topRight : q.topLeft);
}

// Exactly w*h*bytes bytes, so a read past the end shows under the sanitizer.
static uint8_t* makePixels(const Quadrants& q, int bytesPerPixel) {
  uint8_t* p = new uint8_t[fixtureSize * fixtureSize * bytesPerPixel];
  for (int y = 0; y < fixtureSize; y++)
    for (int x = 0; x < fixtureSize; x++) {
      const Rgba& c = quadrantAt(q, x, y);
      // Rows are packed top first without padding, so row y starts at y * fixtureSize *
      // bytesPerPixel.
      uint8_t* px = p + (y * fixtureSize + x) * bytesPerPixel;
      px[0] = (uint8_t)c.r;
      px[1] = (uint8_t)c.g;
      px[2] = (uint8_t)c.b;
      if (bytesPerPixel == 4) px[3] = (uint8_t)c.a;
    }
  return p;
}

void putQuadrantPicture(int32_t slot, const Quadrants& q) {
  TextureSlot& s = textureTable.slots[slot];
  s.kind = Image;
  s.width = s.height = fixtureSize;
  s.pixels = makePixels(q, 4);
  s.layout = pixelsRgba;
  s.pixelBytes = fixtureSize * fixtureSize * 4;
  s.video = nullptr;
}

void putPicture(int32_t slot, Rgba colour) { putQuadrantPicture(slot, flatQuadrants(colour)); }

// The frame is already in rgbBuffer, but the slot points at a placeholder of unknown layout, so
// nothing of it shows until advanceVideo.
void putUnadvancedVideo(int32_t slot, const Quadrants& q) {
  TextureSlot& s = textureTable.slots[slot];
  VideoStream* v = new VideoStream();
  v->rgbBufferSize = fixtureSize * fixtureSize * 3;
  v->rgbBuffer = makePixels(q, 3);
  v->videoStreamIndex = -1;
  s.kind = Video;
  s.width = s.height = fixtureSize;
  s.video = v;
  s.pixels = new uint8_t[fixtureSize * fixtureSize];  // the placeholder
  s.layout = pixelsUnknown;
  s.pixelBytes = fixtureSize * fixtureSize;
}

void putVideo(int32_t slot, const Quadrants& q) {
  putUnadvancedVideo(slot, q);
  advanceVideo(slot);
}

void advanceVideo(int32_t slot) {
  TextureSlot& s = textureTable.slots[slot];
  // From here the slot aliases the stream's buffer instead of holding a copy.
  s.pixels = s.video->rgbBuffer;
  s.layout = pixelsRgb;
  s.pixelBytes = s.video->rgbBufferSize;
}

void paintVideo(int32_t slot, const Quadrants& q) {
  uint8_t* fresh = makePixels(q, 3);
  // Copying in place keeps the slot's pointer valid; the new serial then makes the next refresh
  // upload the picture.
  std::memcpy(textureTable.slots[slot].video->rgbBuffer, fresh, fixtureSize * fixtureSize * 3);
  textureTable.slots[slot].pixelsSerial++;
  delete[] fresh;
}

const Quadrants standardVideo = {{255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
// Differs from standardVideo in every quadrant, so one cannot pass for the other.
const Quadrants standardSlide1 = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
// Entries 0 and 1 are fillers that startStandardShow skips; the noise has alpha 0 so that it hides
// no layer below.
const Rgba standardPictures[21] = {
    {0, 0, 0, 0},         {0, 0, 0, 0},         {255, 255, 0, 255},   {0, 255, 255, 255},  // 0..3
    {255, 255, 255, 0},                                                                     // 4 noise
    {128, 128, 128, 255}, {128, 128, 128, 255}, {128, 128, 128, 255}, {128, 128, 128, 255},
    {128, 128, 128, 255}, {128, 128, 128, 255}, {128, 128, 128, 255},                       // 5..11
    {255, 255, 255, 255}, {255, 0, 0, 255},     {0, 255, 0, 255},     {0, 0, 255, 255},     // 12..15
    {255, 0, 0, 255},     {0, 255, 0, 255},     {0, 0, 255, 255},     {255, 255, 0, 255},
    {255, 0, 255, 255},                                                                     // 16..20
};

void startStandardShow() {
  startShow(20);
  putVideo(0, standardVideo);
  putQuadrantPicture(1, standardSlide1);
  for (int32_t i = 2; i <= 20; i++) putPicture(i, standardPictures[i]);
}

// Alpha is ignored, and halves round away from zero: 255 at 0.5 is 127.5 and gives 128.
Rgb tinted(Rgba c, float cr, float cg, float cb) {
  return {(int)std::lround(c.r * cr), (int)std::lround(c.g * cg), (int)std::lround(c.b * cb)};
}

// The tolerance is inclusive and applies to each channel separately.
testing::AssertionResult pixelNear(int x, int y, Rgb want, int tolerance) {
  Rgb got = readPixel(x, y);
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", "
                                     << got.b << "), want (" << want.r << ", " << want.g << ", " << want.b << ")";
}

void currentColour(float out[4]) { glGetFloatv(GL_CURRENT_COLOR, out); }

uint32_t boundTexture() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return (uint32_t)name;
}
