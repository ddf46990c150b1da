/*
 * Keeps one SDL OpenGL window for the process and tracks whether its back buffer holds a frame not
 * yet shown. A draw first swaps out such a frame, then leaves the new one in place. Pixels must
 * therefore be read after a draw and before the swap, and openGlHarness must have succeeded first.
 */
#include "glharness.h"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>

#include "render/render.h"
#include "runtime/framestep.h"

static int width = 0, height = 0;
static bool frameOpen = false;  // a frame is in the back buffer, not yet swapped

bool openGlHarness(int w, int h) {
  // A nonzero width marks the window as open. It is never resized, so a later call with another
  // size fails.
  if (width) return width == w && height == h;
  if (SDL_Init(SDL_INIT_VIDEO) < 0) return false;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (!SDL_SetVideoMode(w, h, 32, SDL_OPENGL)) return false;
  glViewport(0, 0, w, h);
  // Set after the video mode succeeds, so a failed call leaves the harness closed and can be
  // repeated.
  width = w;
  height = h;
  setRenderScreenSize(w, h);
  return true;
}

void swapHarness() {
  SDL_GL_SwapBuffers();
  frameOpen = false;
}

void renderFrames(const std::vector<int32_t>& times) {
  for (size_t i = 0; i < times.size(); i++) {
    if (frameOpen) swapHarness();
    renderFrame(times[i]);
    frameOpen = true;
  }
}

void drawHarnessFrame(int32_t t) {
  if (frameOpen) swapHarness();
  drawShowFrame(t);
  frameOpen = true;
}

std::vector<uint8_t> readFrame() {
  std::vector<uint8_t> rows((size_t)width * height * 3);
  std::vector<uint8_t> bottomUp(rows.size());
  // The default alignment of 4 would pad rows: at width 5, 15 bytes become 16 and overrun the
  // buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  // OpenGL counts rows from the bottom, so with height 480, output row 0 comes from row 479.
  for (int y = 0; y < height; y++)
    std::copy_n(&bottomUp[(size_t)(height - 1 - y) * width * 3], width * 3, &rows[(size_t)y * width * 3]);
  return rows;
}

Rgb readPixel(int x, int y) {
  uint8_t p[3] = {0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, height - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
  return Rgb{p[0], p[1], p[2]};
}

int harnessWidth() { return width; }
int harnessHeight() { return height; }
