// The window in a page: the canvas, which the browser places and scales.
#include "runtime/runtime.h"

// A page's events arrive only between frames, when the browser has its turn.
void lookForQuitEvents() {}

void fitWindowToScreenMode(bool, int32_t, int32_t) {}
