// Prints the time to compile the model's display list and the frame rate of
// the mesh scene at 800 x 600 next to that of frames that only clear and swap.
#include <GL/gl.h>

#include <chrono>
#include <cstdio>

#include "glharness.h"
#include "render/mesh.h"
#include "render/render.h"
#include "textures/textures.h"

static double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Frames per second of `frames` frames at times from `first` on, each swapped.
static double frameRate(int32_t first, int frames, bool sceneOnly) {
  glFinish();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; i++) {
    if (sceneOnly) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
      renderFrame(first + i * 7);
    }
    swapHarness();
  }
  glFinish();
  return frames / secondsSince(start);
}

int main() {
  if (!openGlHarness(800, 600)) {
    fprintf(stderr, "bench_mesh: no GL context\n");
    return 1;
  }
  printf("GL renderer: %s\n", (const char*)glGetString(GL_RENDERER));
  resetTexturesForTests();
  renderFrame(1000);  // textures of an empty table
  swapHarness();
  for (int run = 0; run < 3; run++) {
    glFinish();
    auto start = std::chrono::steady_clock::now();
    GLuint list = buildMeshDisplayList();
    glFinish();
    printf("model list compile: %.1f ms (%d triangles)\n", secondsSince(start) * 1000, meshTriangleCount);
    glDeleteLists(list, 1);
  }
  printf("clear and swap: %.0f frames/s\n", frameRate(0, 400, true));
  printf("mesh scene (84001 on): %.0f frames/s\n", frameRate(84001, 200, false));
  printf("mesh scene, spin (108000 on): %.0f frames/s\n", frameRate(108000, 100, false));
  return 0;
}
