// Escape seen while the window's thread is inside one long GL call (a huge
// texture allocated, a huge screen drawn or swapped): SDL reads the keys on
// that thread only, between calls. A small thread keeps its own connection
// to the X server and selects key presses on the window too (X gives every
// client that selects them its own copy), so Escape reaches it whatever the
// window's thread is doing. It only asks to quit and wakes the watchdog;
// every SDL and GL call stays on the window's thread.
//
// The window's close is not seen here: the window manager sends it as a
// message to the window's owner alone, and no other client gets a copy.
#include "runtime/runtime.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/quit.h"
#include "runtime/x11_native.h"

static bool watching = false;             // the window's thread's own
static pthread_t watcher;
static Display* watcherDisplay = nullptr;  // the watcher's own connection, used by it alone while it runs
static int stopPipe[2] = {-1, -1};         // written once to end the watcher
static KeyCode escapeCode = 0;
static std::atomic<bool> escapeQuits{true};

static bool escapeAmong(Display* display) {
  bool seen = false;
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress && event.xkey.keycode == escapeCode && escapeQuits) seen = true;
  }
  return seen;
}

static void* watchForEscape(void*) {
  for (;;) {
    pollfd ends[2] = {{ConnectionNumber(watcherDisplay), POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    if (poll(ends, 2, -1) < 0 && errno != EINTR) return nullptr;
    if (ends[1].revents) return nullptr;
    if (ends[0].revents & (POLLERR | POLLHUP)) return nullptr;  // the server went away
    if (ends[0].revents && escapeAmong(watcherDisplay)) {
      askToQuit();
      wakeStopWatchdog();
    }
  }
}

// The window SDL reads its keys from, or 0 when SDL does not draw on X
// (the offscreen and dummy drivers tests use).
static Window keyWindow() {
  char driver[32] = "";
  if (!SDL_VideoDriverName(driver, sizeof driver) || strcmp(driver, "x11") != 0) return 0;
  SDL_SysWMinfo info;
  if (!showWindowOnX(&info)) return 0;
  // SDL 1.2 itself reads keys on its manager's window; later SDLs on the one window.
  return info.info.x11.wmwindow ? info.info.x11.wmwindow : info.info.x11.window;
}

// The watcher's connection and its stop pipe, once no thread uses them.
static void closeWatcherEnds() {
  XCloseDisplay(watcherDisplay);
  watcherDisplay = nullptr;
  close(stopPipe[0]);
  close(stopPipe[1]);
}

void startEscapeWatcher() {
  stopEscapeWatcher();
  Window window = keyWindow();
  if (!window) return;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  escapeCode = XKeysymToKeycode(display, XK_Escape);
  bool selected = xRequestsPass(display, [&] { XSelectInput(display, window, KeyPressMask); });
  if (!selected || escapeCode == 0 || pipe(stopPipe) != 0) {
    XCloseDisplay(display);
    return;
  }
  watcherDisplay = display;
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);  // the signals stay with the window's thread
  watching = pthread_create(&watcher, nullptr, watchForEscape, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (!watching) closeWatcherEnds();
}

void stopEscapeWatcher() {
  if (!watching) return;
  watching = false;
  if (write(stopPipe[1], "x", 1) < 0) {
  }
  pthread_join(watcher, nullptr);
  closeWatcherEnds();
}

void letEscapeQuit(bool quits) { escapeQuits = quits; }
