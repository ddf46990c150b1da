#include "soundlib/soundlib.h"
