#include "common/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// What kind of non-regular file `mode` describes, for the reason text.
static const char* kindProblem(mode_t mode) {
  if (S_ISDIR(mode)) return "not a regular file (a directory)";
  if (S_ISFIFO(mode)) return "not a regular file (a FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
  if (S_ISSOCK(mode)) return "not a regular file (a socket)";
  return "not a regular file";
}

const char* regularFileProblem(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return strerror(errno);
  if (!S_ISREG(status.st_mode)) return kindProblem(status.st_mode);
  // A regular file that cannot be opened for reading says why ("Permission
  // denied"): the loaders that call this after a failed open have no better reason.
  int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return strerror(errno);
  close(descriptor);
  return nullptr;
}

FILE* openRegularFile(const char* path, const char** why) {
  // The kind is known before opening, so a device is never opened at all.
  *why = regularFileProblem(path);
  if (*why) return nullptr;
  // Non-blocking, in case the file was swapped for a FIFO since; checked again on the descriptor.
  int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    *why = strerror(errno);
    return nullptr;
  }
  struct stat status;
  if (fstat(descriptor, &status) != 0) *why = strerror(errno);
  else if (!S_ISREG(status.st_mode)) *why = kindProblem(status.st_mode);
  if (*why) {
    close(descriptor);
    return nullptr;
  }
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  FILE* file = fdopen(descriptor, "rb");
  if (!file) {
    *why = strerror(errno);
    close(descriptor);
  }
  return file;
}
