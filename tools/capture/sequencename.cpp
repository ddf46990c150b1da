// The names of a numbered PNG sequence: a pattern with one printf
// conversion for the frame number, as ffmpeg's image2 muxer takes it.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "capture.h"

// The one conversion of the pattern: "%d" or "%0Nd", N from 1 to 9; where
// it is, in *at, and its length.
static bool findConversion(const char* name, size_t* at, size_t* length) {
  const char* percent = strchr(name, '%');
  if (!percent) return false;
  const char* p = percent + 1;
  if (*p == '0' && p[1] >= '1' && p[1] <= '9') p += 2;
  if (*p != 'd') return false;
  if (strchr(p, '%')) return false;  // one conversion only, and no other '%'
  *at = (size_t)(percent - name);
  *length = (size_t)(p + 1 - percent);
  return true;
}

static const char* lastPart(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool isSequencePattern(const char* path) {
  size_t at, length, n = strlen(path);
  const char* name = lastPart(path);
  if (n < 4 || strcasecmp(path + n - 4, ".png") != 0) return false;
  if (strchr(path, '%') < name) return false;  // a '%' in the folder part is no conversion
  return findConversion(name, &at, &length);
}

std::string sequenceFrameName(const char* pattern, int64_t k) {
  char name[4096];
  snprintf(name, sizeof name, pattern, (int)k);  // checked: one %d conversion, nothing else
  return name;
}

int64_t sequenceFrameOf(const char* pattern, const char* fileName) {
  const char* name = lastPart(pattern);
  size_t at, length;
  if (!findConversion(name, &at, &length)) return -1;
  size_t width = length == 4 ? (size_t)(name[at + 2] - '0') : 0;
  const char* suffix = name + at + length;
  size_t n = strlen(fileName), s = strlen(suffix);
  if (n < at + s || strncmp(fileName, name, at) != 0 || strcmp(fileName + n - s, suffix) != 0) return -1;
  const char* digits = fileName + at;
  size_t count = n - at - s;
  if (count == 0 || count > 10 || (width && count < width)) return -1;
  int64_t k = 0;
  for (size_t i = 0; i < count; i++) {
    if (digits[i] < '0' || digits[i] > '9') return -1;
    k = k * 10 + (digits[i] - '0');
  }
  // Only the spelling the pattern gives that number ("007" for %03d, not "0007"):
  // past the width there is no leading zero.
  bool overPadded = count > width && count > 1 && digits[0] == '0';
  return overPadded ? -1 : k;
}
