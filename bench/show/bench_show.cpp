// The default show's own figures, for bench/run. Run in the folder that holds
// data/, under an X server (xvfb-run) big enough for the window:
//
//   bench_show sections WxH [SECONDS]   ms per frame of each section (frame
//                                       step + swap) and of a clear + swap
//   bench_show trace WxH FRAMES         draws FRAMES frames of every section in
//                                       a row, for apitrace to record; prints
//                                       ms per frame of each section and the
//                                       seconds from the window to the end
//   bench_show clear WxH [SECONDS]      ms per frame of a clear + swap only
//   bench_show list                     the sections: name, first ms, span ms,
//                                       step ms, warm-up frames (for the web
//                                       page's figures, which draw the same)
//   bench_show startup                  the player's start-up to its first
//                                       frame; prints the wall clock then
//   bench_show startup-floor FILES...   decodes the PNGs with libpng, opens
//                                       the video and the music with FFmpeg
//   bench_show memory                   the whole show at 4 frames/s: peak
//                                       resident memory against the pictures
//                                       and their GL copies
//   bench_show memory-floor             the same window cleared and swapped
//                                       only: what the libraries and the GL
//                                       driver take by themselves
//
// Output lines are "key value" pairs that bench/run puts in its table.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <GL/gl.h>
#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/messages.h"
#include "audio/audio.h"
#include "glharness.h"
#include "render/render.h"
#include "runtime/framestep.h"
#include "runtime/runtime.h"
#include "script/script.h"
#include "textures/textures.h"
#include "video/video.h"

// A stretch of one section: frame i shows firstMs + (i * stepMs) % spanMs.
struct BenchSection {
  const char* name;
  int32_t firstMs;
  int32_t spanMs;
};
static const BenchSection sections[] = {
    {"slides", 6000, 1500},        {"backdrop", 40000, 20000},     {"burst", 65330, 1998},
    {"shot1", 84001, 2999},        {"shot2", 87000, 3000},         {"shot3", 90000, 3000},
    {"shot4", 93000, 3000},        {"shot5", 96000, 3000},         {"shot6", 99000, 3000},
    {"shot7", 102000, 3000},       {"shot8", 105000, 3000},        {"shot9", 108000, 999},
    {"overlay", 137001, 999},      {"closing", 165000, 5000},
};
static const int32_t stepMs = 16;
static const int warmUpFrames = 3;

static double secondsNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void usage() {
  fputs("usage: bench_show sections WxH [SECONDS] | trace WxH FRAMES | clear WxH [SECONDS] | list | startup | startup-floor FILES... | memory"
        " | memory-floor\n", stderr);
  exit(2);
}

static double glStartSeconds = 0;  // openShow sets it as the window opens; runTrace reads it

// The script's show at width x height in a window of that size.
static void openShow(const char* size) {
  int w = 0, h = 0;
  if (sscanf(size, "%dx%d", &w, &h) != 2 || w < 1 || h < 1) usage();
  LoadProblem problem;
  if (loadDemoScript(&problem) != 0) {
    sayLoadProblem(problem);
    exit(1);
  }
  glStartSeconds = secondsNow();
  if (!openGlHarness(w, h)) {
    fprintf(stderr, "bench_show: no GL window at %dx%d\n", w, h);
    exit(1);
  }
  drawShowFrame(0);  // the textures
  swapHarness();
}

static int32_t sectionTime(const BenchSection& s, int i) { return s.firstMs + (i * stepMs) % s.spanMs; }

// Milliseconds per frame of `frame(i)` plus the swap, over at least `seconds`.
static double measureFrames(void (*frame)(const BenchSection*, int), const BenchSection* s, double seconds) {
  for (int i = 0; i < warmUpFrames; i++) {
    frame(s, i);
    swapHarness();
  }
  glFinish();
  double start = secondsNow(), elapsed = 0;
  int frames = 0;
  while (elapsed < seconds || frames < 10) {
    frame(s, warmUpFrames + frames);
    swapHarness();
    frames++;
    elapsed = secondsNow() - start;
  }
  glFinish();
  return (secondsNow() - start) * 1000 / frames;
}

static void clearFrame(const BenchSection*, int) {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

static void showFrame(const BenchSection* s, int i) { drawShowFrame(sectionTime(*s, i)); }

static int runClear(const char* size, double seconds) {
  openShow(size);
  printf("renderer %s\n", (const char*)glGetString(GL_RENDERER));
  printf("clear %.3f\n", measureFrames(clearFrame, nullptr, seconds));
  return 0;
}

static int runSections(const char* size, double seconds) {
  openShow(size);
  printf("renderer %s\n", (const char*)glGetString(GL_RENDERER));
  printf("clear %.3f\n", measureFrames(clearFrame, nullptr, seconds));
  for (const BenchSection& s : sections) printf("section %s %.3f\n", s.name, measureFrames(showFrame, &s, seconds));
  return 0;
}

// The same frames as `sections` takes, `frames` of each after its warm-up,
// with nothing else between the swaps; prints the seconds from opening the
// window to the last frame finished (what glretrace -b times in a replay).
static int runTrace(const char* size, int frames) {
  openShow(size);
  double sectionMs[sizeof sections / sizeof sections[0]];
  int n = 0;
  for (const BenchSection& s : sections) {
    double start = 0;
    for (int i = 0; i < warmUpFrames + frames; i++) {
      if (i == warmUpFrames) {
        glFinish();
        start = secondsNow();
      }
      drawShowFrame(sectionTime(s, i));
      swapHarness();
    }
    glFinish();
    sectionMs[n++] = (secondsNow() - start) * 1000 / frames;
  }
  printf("sections %zu warmup %d frames %d\n", sizeof sections / sizeof sections[0], warmUpFrames, frames);
  for (int i = 0; i < n; i++) printf("section %s %.3f\n", sections[i].name, sectionMs[i]);
  printf("drawn %.3f\n", secondsNow() - glStartSeconds);
  return 0;
}

static double wallClock() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The player's own start-up and first frame; the caller took the wall clock
// before starting this process.
static int runStartup() {
  av_log_set_level(AV_LOG_FATAL);
  if (initDemo() == -1) return 1;
  runFrame(0);
  glFinish();
  printf("firstframe %.6f\n", wallClock());
  shutDownDemo();
  return 0;
}

static bool decodePng(const char* path) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGBA;
  png_bytep pixels = (png_bytep)malloc(PNG_IMAGE_SIZE(image));
  bool ok = pixels && png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
  free(pixels);
  return ok;
}

// Opens a media file and its best stream's decoder, as far as playing needs.
static bool openMedia(const char* path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path, nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(format, nullptr) >= 0;
  const AVCodec* codec = nullptr;
  int stream = ok ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0) : -1;
  if (ok && stream < 0) stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  ok = ok && decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0 &&
       avcodec_open2(decoder, codec, nullptr) >= 0;
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return ok;
}

// The floor of start-up: only the decoding and opening every start-up needs.
static int runStartupFloor(int count, char** files) {
  av_log_set_level(AV_LOG_FATAL);
  for (int i = 0; i < count; i++) {
    size_t n = strlen(files[i]);
    bool png = n > 4 && strcmp(files[i] + n - 4, ".png") == 0;
    if (!(png ? decodePng(files[i]) : openMedia(files[i]))) fprintf(stderr, "bench_show: cannot read %s\n", files[i]);
  }
  printf("floordone %.6f\n", wallClock());
  return 0;
}

static long peakResidentKb() {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  while (f && fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
  if (f) fclose(f);
  return kb;
}

// The whole show through the player's start-up and frame step, then the
// peak resident size against what the show's pictures need: each picture
// decoded once and copied once by GL (RGBA), the video's RGB frame likewise.
static int runMemory() {
  av_log_set_level(AV_LOG_FATAL);
  if (initDemo() == -1) return 1;
  for (int32_t t = 0; t <= showEndMs; t += 250) runFrame(t);
  glFinish();
  double pictureBytes = 0;
  for (int32_t i = 0; i <= textureTable.lastIndex; i++) {
    const TextureSlot& s = textureTable.slots[i];
    double area = (double)s.width * s.height;
    pictureBytes += s.kind == Video ? area * 3 + area * 4 : area * 4 * 2;
  }
  printf("peakkb %ld\n", peakResidentKb());
  printf("picturekb %.0f\n", pictureBytes / 1024);
  shutDownDemo();
  return 0;
}

// The window of the player's size with nothing drawn but a clear.
static int runMemoryFloor() {
  if (!openGlHarness(800, 600)) return 1;
  for (int i = 0; i < 10; i++) {
    clearFrame(nullptr, i);
    swapHarness();
  }
  glFinish();
  printf("peakkb %ld\n", peakResidentKb());
  return 0;
}

static int runList() {
  for (const BenchSection& s : sections)
    printf("%s %d %d %d %d\n", s.name, (int)s.firstMs, (int)s.spanMs, (int)stepMs, warmUpFrames);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) usage();
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (strcmp(argv[1], "sections") == 0 && argc >= 3) return runSections(argv[2], argc > 3 ? atof(argv[3]) : 2.0);
  if (strcmp(argv[1], "list") == 0) return runList();
  if (strcmp(argv[1], "clear") == 0 && argc >= 3) return runClear(argv[2], argc > 3 ? atof(argv[3]) : 2.0);
  if (strcmp(argv[1], "trace") == 0 && argc == 4) return runTrace(argv[2], atoi(argv[3]));
  if (strcmp(argv[1], "startup") == 0) return runStartup();
  if (strcmp(argv[1], "startup-floor") == 0) return runStartupFloor(argc - 2, argv + 2);
  if (strcmp(argv[1], "memory") == 0) return runMemory();
  if (strcmp(argv[1], "memory-floor") == 0) return runMemoryFloor();
  usage();
}
