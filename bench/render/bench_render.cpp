// Frames per second of renderFrame plus the buffer swap, for one frame time in
// each section of the show, against the floor of a frame that only clears and
// swaps, all measured in the same process. Each window size runs in a child
// process of its own, since the harness opens one window per process.
#include <GL/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "glharness.h"
#include "render/render.h"
#include "textures/textures.h"
#include "video/video.h"

namespace {

double secondsPerSection = 2.0;

// A picture of w x h pixels, `bytes` per pixel, with a pattern in every channel.
uint8_t* makePattern(int w, int h, int bytes, int seed) {
  uint8_t* p = new uint8_t[(size_t)w * h * bytes];
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < bytes; c++)
        p[((size_t)y * w + x) * bytes + c] = (uint8_t)(c == 3 ? 128 + (x ^ y) / 4 : (x * 3 + y * 5 + c * 40 + seed) & 255);
  return p;
}

void putPicture(int32_t slot, int w, int h) {
  TextureSlot& s = textureTable.slots[slot];
  s.index = slot;
  s.kind = Image;
  s.width = w;
  s.height = h;
  s.pixels = makePattern(w, h, 4, slot * 17);
  s.layout = pixelsRgba;
  s.pixelBytes = (int64_t)w * h * 4;
}

// The show's texture set at realistic sizes: a 512 x 512 video, 1024 x 512
// slides, captions and overlays, a 512 x 512 noise picture.
void loadShowTextures() {
  resetTexturesForTests();
  resetRenderForTests();
  VideoStream* video = new VideoStream();
  video->rgbBufferSize = 512 * 512 * 3;
  video->rgbBuffer = makePattern(512, 512, 3, 0);
  TextureSlot& s = textureTable.slots[0];
  s.kind = Video;
  s.width = s.height = 512;
  s.video = video;
  s.pixels = video->rgbBuffer;
  s.layout = pixelsRgb;
  s.pixelBytes = video->rgbBufferSize;
  for (int32_t i = 1; i <= 20; i++)
    if (i == 4)
      putPicture(i, 512, 512);
    else
      putPicture(i, 1024, 512);
  textureTable.lastIndex = 20;
}

struct Section {
  const char* name;
  int32_t firstMs;  // frame times cycle from here over `spanMs`
  int32_t spanMs;
};

// Milliseconds per frame of `frame(i)` plus the swap, over about
// secondsPerSection, after a short warm-up.
double measure(const std::function<void(int)>& frame) {
  for (int i = 0; i < 5; i++) {
    frame(i);
    swapHarness();
  }
  glFinish();
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  int frames = 0;
  double elapsed = 0;
  while (elapsed < secondsPerSection || frames < 10) {
    frame(frames);
    swapHarness();
    frames++;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  glFinish();
  elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  return elapsed * 1000 / frames;
}

int runSize(int w, int h) {
  if (!openGlHarness(w, h)) {
    fprintf(stderr, "bench_render: no GL context at %dx%d\n", w, h);
    return 1;
  }
  loadShowTextures();
  renderFrame(0);  // creates the textures
  swapHarness();

  printf("%dx%d  (%s)\n", w, h, (const char*)glGetString(GL_RENDERER));
  double floorMs = measure([](int) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  });
  printf("  %-28s %8.1f fps %8.3f ms/frame\n", "floor: clear + swap", 1000 / floorMs, floorMs);

  const Section sections[] = {
      {"slides (slide 1 held)", 6000, 1500},
      {"backdrop + 1 noise quad", 40000, 20000},
      {"noise burst (99 quads)", 65330, 20},
      {"late overlay + backdrop", 137001, 999},
      {"flicker overlay + noise", 165000, 5000},
  };
  for (const Section& section : sections) {
    double ms = measure([&](int i) { renderFrame(section.firstMs + i % section.spanMs); });
    printf("  %-28s %8.1f fps %8.3f ms/frame %6.2f x floor\n", section.name, 1000 / ms, ms, ms / floorMs);
  }
  fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<int, int>> sizes;
  for (int i = 1; i < argc; i++) {
    int w = 0, h = 0;
    if (strncmp(argv[i], "--seconds=", 10) == 0)
      secondsPerSection = atof(argv[i] + 10);
    else if (sscanf(argv[i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
      sizes.push_back({w, h});
    else {
      fprintf(stderr, "usage: bench_render [WxH ...] [--seconds=S]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {{800, 600}, {1920, 1080}};
  printf("renderFrame + swap per section of the show, %.1f s each\n", secondsPerSection);
  fflush(stdout);
  int failures = 0;
  for (auto& size : sizes) {
    pid_t child = fork();
    if (child == 0) _exit(runSize(size.first, size.second));
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failures++;
  }
  return failures ? 1 : 0;
}
