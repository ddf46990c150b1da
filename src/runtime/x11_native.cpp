#include "runtime/x11_native.h"

bool showWindowOnX(SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return SDL_GetWMInfo(info) > 0 && info->subsystem == SDL_SYSWM_X11;
}

static bool requestFailed;  // set by the handler below while xRequestsPass waits
static int noteFailedRequest(Display*, XErrorEvent*) {
  requestFailed = true;
  return 0;
}

bool xRequestsPass(Display* display, const std::function<void()>& requests) {
  XSync(display, False);  // errors of earlier requests are not these
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(noteFailedRequest);
  requestFailed = false;
  requests();
  XSync(display, False);
  XSetErrorHandler(previous);
  return !requestFailed;
}
