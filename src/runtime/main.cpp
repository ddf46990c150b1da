#include "runtime/runtime.h"

// The command line is not used: the script is the only configuration.
int main() { return demoMain(); }
