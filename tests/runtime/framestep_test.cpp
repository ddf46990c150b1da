// The frame step on real GL: the time it publishes, and the video advanced
// before the frame is drawn, so that the very first frame already has the
// video's picture to make its texture from.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "audio/audio.h"
#include "glharness.h"
#include "render/render.h"
#include "runtime/framestep.h"
#include "support.h"
#include "textures/textures.h"
#include "video/video.h"
#include "videofixture.h"

namespace {

// Level 0's width of slot 0's texture.
GLint videoTextureWidth() {
  GLint width = -1;
  glBindTexture(GL_TEXTURE_2D, renderState.slotTextures[0]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  return width;
}

TEST(FrameStep, AdvancesTheVideoBeforeTheFirstFrameAndPublishesTheTime) {
  ASSERT_TRUE(openGlHarness(160, 120));
  std::string* path = new std::string(makeTempDir("framestep") + "/clip.avi");  // the stream keeps it
  ASSERT_TRUE(writeClip(*path, ClipSpec{}));
  resetTexturesForTests();
  resetVideoForTests();
  resetRenderForTests();
  VideoStream* stream = new VideoStream();
  ASSERT_EQ(openVideoStream(stream, path->c_str(), nullptr), 0);
  int32_t index = allocateTextureSlot();
  TextureSlot& slot = textureTable.slots[index];
  slot.kind = Video;
  slot.video = stream;
  slot.width = stream->width;
  slot.height = stream->height;
  slot.pixels = (uint8_t*)malloc((size_t)slot.width * slot.height);  // the placeholder

  drawHarnessFrame(28001);
  EXPECT_EQ(demoTimeMs, 28001);
  EXPECT_EQ(slot.layout, pixelsRgb);
  EXPECT_EQ(videoTextureWidth(), 64);  // made from the picture, not from the placeholder
  EXPECT_EQ(readIndexBars(slot.pixels, slot.width, slot.height), 0);

  drawHarnessFrame(28081);  // two 40 ms steps later
  EXPECT_EQ(demoTimeMs, 28081);
  EXPECT_EQ(readIndexBars(slot.pixels, slot.width, slot.height), 2);
  swapHarness();
}

}  // namespace
