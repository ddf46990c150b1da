// The flythrough on real GL: ground colour and fade, outlines in every shot,
// the model list, captions, the noise quad over the scene and the wobble.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "render/mesh.h"
#include "render/render.h"
#include "scene_support.h"
#include "textures/textures.h"

namespace {

const float warm[3] = {0.95f, 0.75f, 0.5f};

// A table for the scene: slot 4 the noise, slots 5 to 11 the captions,
// every picture flat and 4 x 4.
void startScene(const uint8_t noise[4], const uint8_t caption[4]) {
  resetRenderForTests();
  resetTexturesForTests();
  textureTable.lastIndex = 11;
  for (int i = 0; i <= 11; i++) {
    TextureSlot& s = textureTable.slots[i];
    s.index = i;
    s.kind = Image;
    s.width = s.height = 4;
    s.pixels = new uint8_t[16 * 4];  // four bytes a pixel: enough however slot 0 is read
    s.layout = pixelsRgba;
    s.pixelBytes = 16 * 4;
    for (int p = 0; p < 16; p++)
      for (int c = 0; c < 4; c++) s.pixels[p * 4 + c] = i == 4 ? noise[c] : i >= 5 ? caption[c] : 90;
  }
}

const uint8_t clearNoise[4] = {0, 0, 0, 0};
const uint8_t whiteCaption[4] = {255, 255, 255, 255};

// The colour most pixels of the frame have: the ground between the outlines.
Rgb commonColour(const std::vector<uint8_t>& frame) {
  std::map<int, int> seen;
  for (size_t i = 0; i + 2 < frame.size(); i += 3) seen[frame[i] << 16 | frame[i + 1] << 8 | frame[i + 2]]++;
  auto best = seen.begin();
  for (auto it = seen.begin(); it != seen.end(); ++it)
    if (it->second > best->second) best = it;
  return {best->first >> 16, best->first >> 8 & 255, best->first & 255};
}

Rgb scaled(double k) {
  return {(int)std::lround(warm[0] * k * 255), (int)std::lround(warm[1] * k * 255), (int)std::lround(warm[2] * k * 255)};
}

::testing::AssertionResult colourNear(Rgb got, Rgb want, int tolerance = 1) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r
                                       << ", " << want.g << ", " << want.b << ")";
}

// Pixels darker than `ground` by more than `margin` summed over the channels:
// the outlines, which smoothing blends into the ground at their edges.
int countDarker(const std::vector<uint8_t>& frame, Rgb ground, int margin) {
  int n = 0, g = ground.r + ground.g + ground.b;
  for (size_t i = 0; i + 2 < frame.size(); i += 3) n += frame[i] + frame[i + 1] + frame[i + 2] < g - margin;
  return n;
}

// The spin of shot 9 at scene time u, drawn the way the scene draws its
// model but on the full warm ground (the show draws it on black).
void drawSpinOnWarmGround(int32_t u) {
  drawFrames({u - 1000});
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45, 800.0 / 600, 0.1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  drawMeshModel(u, warm);
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

// A mid-shot time of each shot, outside its caption's window.
const int32_t shotTimes[9] = {84900, 87500, 90500, 93500, 96500, 99500, 102500, 105600, 108500};

class MeshScene : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openSceneHarness()) GTEST_SKIP() << "no GL context";
    startScene(clearNoise, whiteCaption);
  }
};

}  // namespace

TEST_F(MeshScene, GroundFollowsTheFade) {
  const uint8_t clearCaption[4] = {255, 255, 255, 0};  // caption 1 is open at 85499 and 85500
  startScene(clearNoise, clearCaption);
  struct Case {
    int32_t t;
    double k;
  };
  const Case cases[] = {{84001, 1.0 / 1500}, {85499, 1499.0 / 1500}, {85500, 1}, {90000, 1},
                        {105500, 1},         {106999, 1.0 / 1500},   {107000, 0}};
  for (const Case& c : cases) {
    drawFrames({c.t});
    EXPECT_TRUE(colourNear(commonColour(readFrame()), scaled(c.k))) << "t = " << c.t;
  }
  // From 107001 on the whole frame is black, outlines and ground alike.
  for (int32_t t : {107001, 107999, 108000, 108999}) {
    drawFrames({t});
    EXPECT_EQ(countPixels(readFrame(), {0, 0, 0}, 0), 800 * 600) << "t = " << t;
  }
}

TEST_F(MeshScene, OutlinesInEveryShot) {
  const char* stills = std::getenv("VANTOR_MESH_STILLS");  // a folder to write the shots to, for a look
  for (int shot = 0; shot < 8; shot++) {
    drawFrames({shotTimes[shot] - 1, shotTimes[shot]});
    std::vector<uint8_t> frame = readFrame();
    Rgb ground = commonColour(frame);
    int outline = countDarker(frame, ground, 60);
    EXPECT_GT(outline, 400) << "shot " << shot + 1;
    EXPECT_LT(outline, 800 * 600 / 4) << "shot " << shot + 1;
    EXPECT_GT(countPixels(frame, ground, 0), 800 * 600 / 2) << "shot " << shot + 1;
    if (stills) writeStill(std::string(stills) + "/shot" + std::to_string(shot + 1) + ".png", frame, 800, 600);
  }
  // Shot 9 runs on black; for a look, draw its spin once on the warm ground.
  if (stills) {
    drawSpinOnWarmGround(109500);
    writeStill(std::string(stills) + "/shot9.png", readFrame(), 800, 600);
  }
}

TEST_F(MeshScene, ModelCompiledOnceFromTheFirstSceneFrame) {
  drawFrames({30000, 84000});
  EXPECT_EQ(renderState.meshDisplayList, -1);
  drawFrames({84001});
  ASSERT_NE(renderState.meshDisplayList, -1);
  EXPECT_TRUE(glIsList((GLuint)renderState.meshDisplayList));
  int32_t list = renderState.meshDisplayList;
  drawFrames({84002, 95000, 108999});
  EXPECT_EQ(renderState.meshDisplayList, list);
  GLuint next = glGenLists(1);  // no list was made after the model's
  EXPECT_EQ(next, (GLuint)list + 1);
  glDeleteLists(next, 1);
  // The list holds corners and normals only: it draws in the current colour
  // and leaves the last corner's normal current.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 0, 40, 0, 0, 0, 0, 1, 0);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 0, 0, 1);
  glCallList((GLuint)list);
  float colour[4], normal[3];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  EXPECT_EQ(colour[0], 1);
  EXPECT_EQ(colour[1], 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(normal[i], meshNormals[meshTriangles[meshTriangleCount - 1].normal2][i]);
  EXPECT_GT(countPixels(readFrame(), {255, 0, 0}, 0), 800 * 600 / 2);
  glLoadIdentity();
}

namespace {

// Share of the outline pixels of `b` that have an outline pixel of `a`
// within two pixels: near 1 for two frames of one shot, low across a cut.
double outlineOverlap(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  auto dark = [](const std::vector<uint8_t>& f, int x, int y) {
    const uint8_t* p = &f[((size_t)y * 800 + x) * 3];
    return p[0] + p[1] + p[2] < 400;
  };
  int outline = 0, matched = 0;
  for (int y = 2; y < 598; y++)
    for (int x = 2; x < 798; x++) {
      if (!dark(b, x, y)) continue;
      outline++;
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; dy++)
        for (int dx = -2; dx <= 2 && !near; dx++) near = dark(a, x + dx, y + dy);
      matched += near;
    }
  return outline ? (double)matched / outline : 0;
}

}  // namespace

// The last millisecond of a shot still shows it; the next one cuts.
TEST_F(MeshScene, ShotsChangeAfterTheirLastMillisecond) {
  const uint8_t clearCaption[4] = {255, 255, 255, 0};
  startScene(clearNoise, clearCaption);
  for (int32_t last : {86999, 89999, 92999, 95999, 98999, 101999, 104999}) {
    drawFrames({last - 2, last - 1});
    std::vector<uint8_t> before = readFrame();
    drawFrames({last});
    std::vector<uint8_t> atLast = readFrame();
    drawFrames({last + 1});
    std::vector<uint8_t> after = readFrame();
    EXPECT_GT(outlineOverlap(before, atLast), 0.7) << "t = " << last;
    EXPECT_LT(outlineOverlap(atLast, after), 0.5) << "t = " << last + 1;
  }
}

// Each caption's window, slot and alpha, read from the state a scene frame
// leaves: the current colour and the texture bound by the caption.
TEST_F(MeshScene, CaptionWindowsSlotsAndAlpha) {
  drawFrames({84001});  // creates the textures
  struct Caption {
    int32_t firstT, slot;
  };
  const Caption captions[7] = {{85001, 6}, {88001, 7}, {91001, 8}, {94001, 9}, {97001, 10}, {100001, 11}, {103001, 5}};
  for (const Caption& c : captions) {
    const struct {
      int32_t t;
      float alpha;  // negative: no caption
    } probes[] = {{c.firstT - 1, -1},     {c.firstT, 1.0f / 3000}, {c.firstT + 999, 1.0f / 3},
                  {c.firstT + 1998, 1.0f / 3000}, {c.firstT + 1999, -1}};
    for (const auto& p : probes) {
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glBindTexture(GL_TEXTURE_2D, 0);
      int32_t u = drawMeshScene(p.t);
      EXPECT_EQ(u, p.t + 1000);
      float colour[4];
      glGetFloatv(GL_CURRENT_COLOR, colour);
      GLint bound = -1;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
      if (p.alpha < 0) {
        EXPECT_EQ(colour[0], 0) << "t = " << p.t;  // the outline colour stays
        EXPECT_EQ(bound, 0) << "t = " << p.t;
      } else {
        EXPECT_EQ(colour[0], 1) << "t = " << p.t;
        EXPECT_NEAR(colour[3], p.alpha, 1e-7) << "t = " << p.t;
        EXPECT_EQ((GLuint)bound, renderState.slotTextures[c.slot]) << "t = " << p.t;
      }
    }
  }
  // At a caption's centre the flat white picture lies over the ground at a third.
  drawFrames({88999, 89000});
  Rgb ground = scaled(1);
  Rgb want = {(int)std::lround(ground.r * 2 / 3.0 + 85), (int)std::lround(ground.g * 2 / 3.0 + 85),
              (int)std::lround(ground.b * 2 / 3.0 + 85)};
  EXPECT_TRUE(colourNear(commonColour(readFrame()), want, 2));
}

TEST_F(MeshScene, NoiseDrawsOneQuadOverTheScene) {
  const uint8_t blueNoise[4] = {0, 0, 255, 64};
  startScene(blueNoise, whiteCaption);
  drawFrames({93500});  // shot 4, no caption
  double a = 64 / 255.0;
  Rgb ground = scaled(1);
  Rgb once = {(int)std::lround(ground.r * (1 - a)), (int)std::lround(ground.g * (1 - a)),
              (int)std::lround(ground.b * (1 - a) + 255 * a)};
  EXPECT_TRUE(colourNear(commonColour(readFrame()), once, 2));
}

TEST_F(MeshScene, LeavesTheStateForTheLaterLayers) {
  drawFrames({84001});
  uint64_t drawsBefore = demoRandomDrawsForTests();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  drawMeshScene(95000);
  EXPECT_EQ(demoRandomDrawsForTests() - drawsBefore, 1u);  // the line width
  EXPECT_EQ(renderState.fovPhase, (float)(95000 - 84000) / 100);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], i % 5 == 0 ? 1 : 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
  GLint modes[2], cull, depth;
  glGetIntegerv(GL_POLYGON_MODE, modes);
  glGetIntegerv(GL_CULL_FACE_MODE, &cull);
  glGetIntegerv(GL_DEPTH_FUNC, &depth);
  EXPECT_EQ(modes[1], GL_LINE);  // back faces
  EXPECT_EQ(cull, GL_FRONT);
  EXPECT_EQ(depth, GL_LEQUAL);
}

// The frame after a scene frame takes its field of view from that frame's
// phase, also the first frame after the scene; the one after it is 45 again.
TEST_F(MeshScene, WobbleOutlivesTheSceneByOneFrame) {
  auto fovy = [] {
    GLdouble p[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    return 2 * std::atan(1 / p[5]) * 180 / M_PI;
  };
  drawFrames({84000, 84001});
  EXPECT_NEAR(fovy(), 45, 1e-4);
  EXPECT_FLOAT_EQ(renderState.fovPhase, 0.01f);
  drawFrames({108999, 109000});
  EXPECT_NEAR(fovy(), 45 + 10 * std::sin((float)(108999 - 84000) / 100), 1e-4);
  drawFrames({109001});
  EXPECT_NEAR(fovy(), 45, 1e-4);
}
