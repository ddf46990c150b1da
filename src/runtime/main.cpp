#include "runtime/runtime.h"

#ifdef __EMSCRIPTEN__
// In a web page the query string arrives as arguments (see web.cpp).
int main(int argc, char** argv) { return webMain(argc, argv); }
#else
// The command line is not used: the script is the only configuration.
int main() { return demoMain(); }
#endif
