// regularfile: opening the show's input files without waiting on them.
//
// A FIFO, a device or a directory in the place of a script, picture or video
// would block the loader or feed it endless bytes, so only regular files are
// opened; anything else is refused like a missing file, with a reason.
//
// Depends on: nothing of the program (POSIX stat and open).
#pragma once

#include <cstdio>

// Null when `path` names a regular file that can be opened for reading;
// otherwise why it cannot be used ("No such file or directory", "not a
// regular file (a FIFO)", "Permission denied", ...).
const char* regularFileProblem(const char* path);

// Opens the regular file `path` for binary reading without blocking on it;
// null with `*why` set (as regularFileProblem) when it cannot be.
FILE* openRegularFile(const char* path, const char** why);
