// The window's side of quitting and its size: Escape or a closed window
// seen from inside a long step, and a screen larger than the GL driver draws
// refused before anything is drawn. The player and the preview share them.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>

#include "common/quit.h"
#include "runtime/runtime.h"

void lookForQuitEvents() {
#ifdef __EMSCRIPTEN__
  // A page's events arrive only between frames, when the browser has its turn.
#else
  SDL_PumpEvents();
  SDL_Event queued[128];  // SDL 1.2 queues at most this many
  int count = SDL_PeepEvents(queued, 128, SDL_PEEKEVENT, SDL_QUITMASK | SDL_KEYDOWNMASK);
  for (int i = 0; i < count; i++)
    if (queued[i].type == SDL_QUIT || (queued[i].type == SDL_KEYDOWN && queued[i].key.keysym.sym == SDLK_ESCAPE)) {
      askToQuit();
      wakeStopWatchdog();
    }
#endif
}

int refuseScreenAboveGlLimits(const char* program, int32_t width, int32_t height) {
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  GLint renderbuffer = 0;  // stays 0 where the driver has no framebuffer objects
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint maxWidth = viewport[0], maxHeight = viewport[1];
  if (renderbuffer > 0 && renderbuffer < maxWidth) maxWidth = renderbuffer;
  if (renderbuffer > 0 && renderbuffer < maxHeight) maxHeight = renderbuffer;
  if (maxWidth <= 0 || maxHeight <= 0 || (width <= maxWidth && height <= maxHeight)) return 0;
  fprintf(stderr, "%s: the screen size %dx%d is larger than this GL driver draws (at most %dx%d)\n", program,
          (int)width, (int)height, (int)maxWidth, (int)maxHeight);
  return -1;
}
