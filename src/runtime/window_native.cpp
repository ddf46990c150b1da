// The window on an X display: Escape or a closed window seen from inside a
// long step, and full screen where no window manager runs. The player and
// the preview share them; window_web.cpp is the page's side.
#include <SDL.h>
#include <SDL_syswm.h>

#include "common/quit.h"
#include "runtime/runtime.h"

const ShowWindowMode showWindowMode = {SDL_FULLSCREEN, true};

void lookForQuitEvents() {
  SDL_PumpEvents();
  SDL_Event queued[128];  // SDL 1.2 queues at most this many
  int count = SDL_PeepEvents(queued, 128, SDL_PEEKEVENT, SDL_QUITMASK | SDL_KEYDOWNMASK);
  for (int i = 0; i < count; i++)
    if (queued[i].type == SDL_QUIT || (queued[i].type == SDL_KEYDOWN && queued[i].key.keysym.sym == SDLK_ESCAPE)) {
      askToQuit();
      wakeStopWatchdog();
    }
}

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
