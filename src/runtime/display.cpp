// The display checks shared by the player, the preview and the page: SDL
// falls back to its offscreen or dummy video driver when no display can be
// reached, and a show drawn there is seen by nobody (those drivers are for
// tests, which ask for them by name); a screen larger than the GL driver
// draws is refused before anything is drawn.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/runtime.h"

static char displayProblem[192];  // set when the fallback driver was refused, "" otherwise

int initSdlOnDisplay(uint32_t flags) {
  displayProblem[0] = 0;
  if (SDL_Init(flags) < 0) return -1;
  char driver[32] = "";
  SDL_VideoDriverName(driver, sizeof driver);
  bool invisible = strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0;
  const char* asked = getenv("SDL_VIDEODRIVER");
  if (!invisible || (asked && strstr(asked, driver))) return 0;
  SDL_Quit();
  snprintf(displayProblem, sizeof displayProblem,
           "no display (DISPLAY is %s); the %s video driver is used only when SDL_VIDEODRIVER names it",
           getenv("DISPLAY") ? "set but cannot be reached" : "not set", driver);
  return -1;
}

const char* sdlStartProblem() { return displayProblem[0] ? displayProblem : SDL_GetError(); }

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
