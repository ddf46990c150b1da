// The window in a page: the canvas, which the browser places and scales.
#include <SDL.h>

#include "runtime/runtime.h"

// The page scales the canvas to its window; the show draws at its own size.
const ShowWindowMode showWindowMode = {0, false};

// A page's events arrive only between frames, when the browser has its turn.
void lookForQuitEvents() {}

void fitWindowToScreenMode(bool, int32_t, int32_t) {}
