// Progress on standard error: a live bar on a terminal (frames done, frames
// per second, time left), a plain line every few seconds elsewhere, one
// closing line in every case.
#include <ctime>
#include <unistd.h>

#include "capture.h"
#include "common/timetext.h"

constexpr double redrawSeconds = 0.1;  // the bar is redrawn at most this often
constexpr int barWidth = 30;
constexpr double defaultLineSeconds = 5;  // plain lines, when standard error is no terminal

double secondsNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void formatClock(double seconds, char* out, size_t size) {
  long s = (long)(seconds + 0.5);
  snprintf(out, size, "%ld:%02ld", s / 60, s % 60);
}

static void drawBar(const Progress* p, double now) {
  double elapsed = now - p->startSeconds;
  double rate = elapsed > 0 ? p->done / elapsed : 0;
  int filled = p->total > 0 ? (int)(barWidth * p->done / p->total) : barWidth;
  char bar[barWidth + 1];
  for (int i = 0; i < barWidth; i++) bar[i] = i < filled ? '#' : '-';
  bar[barWidth] = 0;
  char left[32] = "-:--";
  if (rate > 0 && p->done > 0) formatClock((p->total - p->done) / rate, left, sizeof left);
  fprintf(stderr, "\r%s [%s] %lld/%lld frames  %.1f fps  %s left\033[K", p->label, bar, (long long)p->done,
          (long long)p->total, rate, left);
  fflush(stderr);
}

// "vantor-capture: capturing frame 1200/10441, demo time 01:44.000, 30.1 frames/s, speed 0.50x, 6:13 left, done at 00:12:34"
static void printLine(const Progress* p, double now) {
  double elapsed = now - p->startSeconds;
  double rate = elapsed > 0 ? p->done / elapsed : 0;
  char line[256];
  int n = snprintf(line, sizeof line, "vantor-capture: %s frame %lld/%lld", p->label, (long long)p->done,
                   (long long)p->total);
  if (p->fps > 0 && p->done > 0) {
    char demo[32];
    formatTimeMs(p->fromMs + (int32_t)((p->done - 1) * 1000 / p->fps), demo, sizeof demo);
    n += snprintf(line + n, sizeof line - n, ", demo time %s", demo);
  }
  n += snprintf(line + n, sizeof line - n, ", %.1f frames/s", rate);
  if (p->fps > 0) n += snprintf(line + n, sizeof line - n, ", speed %.2fx", rate / p->fps);
  if (rate > 0) {
    double left = (p->total - p->done) / rate;
    char clock[32], at[32] = "";
    formatClock(left, clock, sizeof clock);
    time_t end = time(nullptr) + (time_t)(left + 0.5);
    struct tm local;
    if (localtime_r(&end, &local)) strftime(at, sizeof at, "%H:%M:%S", &local);
    snprintf(line + n, sizeof line - n, ", %s left, done at %s", clock, at);
  }
  fprintf(stderr, "%s\n", line);
  fflush(stderr);
}

void startProgress(Progress* p, const char* label, int64_t total, double period) {
  *p = Progress{label, total, 0, secondsNow(), 0, isatty(2) == 1, period > 0 ? period : defaultLineSeconds, 0, 0};
  p->lastDrawSeconds = p->startSeconds;
  if (p->terminal) drawBar(p, p->startSeconds);
}

void showProgressTimes(Progress* p, int32_t fromMs, int32_t fps) {
  p->fromMs = fromMs;
  p->fps = fps;
}

void stepProgress(Progress* p) {
  p->done++;
  if (!p->terminal) {
    double now = secondsNow();
    if (now - p->lastDrawSeconds < p->period || p->done >= p->total) return;
    p->lastDrawSeconds = now;
    printLine(p, now);
    return;
  }
  double now = secondsNow();
  if (now - p->lastDrawSeconds < redrawSeconds && p->done < p->total) return;
  p->lastDrawSeconds = now;
  drawBar(p, now);
}

void endProgress(Progress* p) {
  if (p->terminal) fputs("\r\033[K", stderr);
  fflush(stderr);
}

void printSummary(const char* what, int64_t frames, double seconds) {
  // One picture has no rate; a slow one keeps its figures instead of showing 0.0.
  if (frames <= 1 || seconds <= 0) {
    fprintf(stderr, "vantor-capture: %s in %.1f s\n", what, seconds);
    return;
  }
  double rate = frames / seconds;
  fprintf(stderr, rate >= 1 ? "vantor-capture: %s in %.1f s (%.1f frames/s)\n" : "vantor-capture: %s in %.1f s (%.2g frames/s)\n",
          what, seconds, rate);
}
