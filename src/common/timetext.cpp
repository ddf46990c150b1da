// Demo times as text: the parser every tool's time options share, and the
// "MM:SS.mmm" form the tools print.
#include "common/timetext.h"

#include <cstdio>

// Reads one or more decimal digits at *p (moving past them) into *value,
// staying within `limit`; false when there is no digit or the number grows past it.
static bool readDigits(const char** p, int64_t limit, int64_t* value) {
  const char* s = *p;
  if (*s < '0' || *s > '9') return false;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    v = v * 10 + (*s - '0');
    if (v > limit) return false;
  }
  *value = v;
  *p = s;
  return true;
}

// Reads an optional ".ddd" (one to three digits) at *p as milliseconds.
static bool readFraction(const char** p, int64_t* ms) {
  *ms = 0;
  if (**p != '.') return true;
  const char* s = *p + 1;
  int digits = 0;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    if (++digits > 3) return false;
    v = v * 10 + (*s - '0');
  }
  if (digits == 0) return false;
  for (int i = digits; i < 3; i++) v *= 10;
  *ms = v;
  *p = s;
  return true;
}

bool parseTimeMs(const char* text, int32_t maxMs, int32_t* ms) {
  const int64_t limit = (int64_t)INT32_MAX;
  const char* p = text;
  int64_t first = 0, fraction = 0, total = 0;
  if (!readDigits(&p, limit, &first)) return false;
  if (*p == ':') {  // minutes and seconds, the seconds below 60
    p++;
    int64_t seconds = 0;
    const char* secondsStart = p;
    if (!readDigits(&p, 59, &seconds) || p - secondsStart != 2) return false;
    if (!readFraction(&p, &fraction) || *p) return false;
    total = (first * 60 + seconds) * 1000 + fraction;
  } else if (*p == '.' || *p == 's') {  // seconds with a unit
    if (!readFraction(&p, &fraction) || p[0] != 's' || p[1]) return false;
    total = first * 1000 + fraction;
  } else {  // plain milliseconds
    if (*p) return false;
    total = first;
  }
  if (total > maxMs) return false;
  *ms = (int32_t)total;
  return true;
}

void formatTimeMs(int32_t t, char* out, size_t size) {
  int64_t v = t;
  const char* sign = v < 0 ? "-" : "";
  if (v < 0) v = -v;
  snprintf(out, size, "%s%02lld:%02lld.%03lld", sign, (long long)(v / 60000), (long long)(v / 1000 % 60),
           (long long)(v % 1000));
}

void hintBareMilliseconds(const char* program, const char* text, int32_t maxMs) {
  const char* p = text;
  int64_t value = 0;
  if (!readDigits(&p, 999, &value) || *p || value == 0 || value * 1000 > maxMs) return;
  fprintf(stderr, "%s: %lld ms; did you mean %llds?\n", program, (long long)value, (long long)value);
}
