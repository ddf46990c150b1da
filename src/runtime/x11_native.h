// The show's window on X, for the native platform files (escape watcher,
// window fitting): SDL's handles of it, and X requests checked one by one.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <functional>

// SDL's X handles of the window; false when SDL does not draw on X.
bool showWindowOnX(SDL_SysWMinfo* info);

// Runs the X requests `requests` makes on `display` and waits for X's answer:
// true when X reported no error (such as a window that is gone). X's own
// handler would end the program; errors here only fail the call.
bool xRequestsPass(Display* display, const std::function<void()>& requests);
