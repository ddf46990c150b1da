// framestep: the frame step shared by every program that draws the show.
#include "runtime/framestep.h"

#ifndef __EMSCRIPTEN__
#include <malloc.h>
#endif

#include "audio/audio.h"
#include "common/quit.h"
#include "render/render.h"
#include "textures/textures.h"

// The video step runs beside the window's thread: one very large picture can
// take its decoder or its conversion seconds, and Escape must still be seen.
void advanceShowTo(int32_t t) {
  demoTimeMs = t;
  runWatchingForQuit([t] { advanceVideoSlots(t); });
}

// The software GL driver takes megabytes of heap for each frame's scene and
// frees them when the frame is drawn. By default the C library then gives
// the top of the heap back to the system, and the next frame takes it again
// page by page, each page zeroed by the kernel: about 1,600 page faults a
// frame in the flythrough's near shots, 2 to 3 ms of a 16 ms frame. Up to
// 64 MiB of freed heap is kept instead. Setting that stops the library's
// own adaptive mapping threshold, so the threshold is set where the adaptive
// one ends (blocks under 32 MiB from the heap, larger ones mapped and
// returned whole).
static void keepHeapBetweenFrames() {
#ifndef __EMSCRIPTEN__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void drawShowFrame(int32_t t) {
  static bool heapKept = false;  // set by the first frame of the program
  if (!heapKept) keepHeapBetweenFrames();
  heapKept = true;
  advanceShowTo(t);
  renderFrame(t);
}
