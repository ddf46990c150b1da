// A file of src/ reaching back into tools/, by the include path and by a relative path.
#include "timetext.h"
#include "../../tools/common/timetext.h"
#include "vantor_version.h"
