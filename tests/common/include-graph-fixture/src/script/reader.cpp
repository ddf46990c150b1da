// A script file reaching into audio, which the floors forbid.
#include "audio/audio.h"
