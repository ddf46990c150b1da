// The window on an X display: Escape or a closed window seen from inside a
// long step, and full screen where no window manager runs. The player and
// the preview share them; window_web.cpp is the page's side.
#include <SDL.h>
#include <SDL_syswm.h>

#include "common/quit.h"
#include "runtime/runtime.h"
#include "runtime/x11_native.h"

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
  bool exists = false;
  bool answered = xRequestsPass(display, [&] {
    XWindowAttributes attributes;
    exists = XGetWindowAttributes(display, manager, &attributes) != 0;
  });
  return exists && answered;
}

void fitWindowToScreenMode(bool fullscreen, int32_t width, int32_t height) {
  SDL_SysWMinfo info;
  if (!showWindowOnX(&info)) return;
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
