// The escape watcher in a page: the browser hands the page its keys between
// frames, and the page's own Escape handler stops the show (web.cpp).
#include "runtime/runtime.h"

void startEscapeWatcher() {}
void stopEscapeWatcher() {}
void letEscapeQuit(bool) {}
