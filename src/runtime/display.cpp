// The display check shared by the player and the preview: SDL falls back to
// its offscreen or dummy video driver when no display can be reached, and a
// show drawn there is seen by nobody. Those drivers are for tests, which ask
// for them by name.
#include <SDL.h>
#ifndef __EMSCRIPTEN__
#include <SDL_syswm.h>
#endif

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

#ifdef __EMSCRIPTEN__
// A page has no X server: the browser places the canvas.
void fitWindowToScreenMode(bool, int32_t, int32_t) {}
#else
// ---- full screen without a window manager ----------------------------------
// SDL asks the window manager to make the window cover the screen and from
// then on draws as if it did: the show is scaled to the screen and centred.
// With no window manager (a kiosk, a party's big screen) nobody answers, the
// window keeps its size and shows a zoomed, off-centre part of the picture.
// There the window is moved and sized by hand, as a manager would.

static bool windowMissing;  // set by the error handler below while the check runs
static int noteMissingWindow(Display*, XErrorEvent*) {
  windowMissing = true;
  return 0;
}

// True when a window manager that follows the desktop conventions runs: the
// root names its check window, and that window exists (a manager that ended
// leaves the name behind).
static bool windowManagerRuns(Display* display) {
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data);
  bool named = got == Success && type == XA_WINDOW && count == 1 && data;
  Window manager = named ? *(Window*)data : 0;
  if (data) XFree(data);
  if (!named) return false;
  XSync(display, False);
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(noteMissingWindow);
  windowMissing = false;
  XWindowAttributes attributes;
  bool exists = XGetWindowAttributes(display, manager, &attributes) != 0;
  XSync(display, False);
  XSetErrorHandler(previous);
  return exists && !windowMissing;
}

void fitWindowToScreenMode(bool fullscreen, int32_t width, int32_t height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  Window window = info.info.x11.window;
  if (!display || !window) return;
  if (info.info.x11.lock_func) info.info.x11.lock_func();
  if (!windowManagerRuns(display)) {
    int screen = DefaultScreen(display);
    int screenWidth = DisplayWidth(display, screen), screenHeight = DisplayHeight(display, screen);
    if (fullscreen) {
      XMoveResizeWindow(display, window, 0, 0, (unsigned)screenWidth, (unsigned)screenHeight);
    } else {
      int x = screenWidth > width ? (screenWidth - width) / 2 : 0;
      int y = screenHeight > height ? (screenHeight - height) / 2 : 0;
      XMoveResizeWindow(display, window, x, y, (unsigned)width, (unsigned)height);
    }
    XRaiseWindow(display, window);
    XSync(display, False);
  }
  if (info.info.x11.unlock_func) info.info.x11.unlock_func();
}
#endif
