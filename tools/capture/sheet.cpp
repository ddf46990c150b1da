// The contact sheet: one pass over the show at the capture rate; the first
// frame at or after each of the timeline's moments is kept, scaled down and laid out in
// a grid with its time and the section's name (Cairo, DejaVu Sans).
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "capture.h"
#include "common/timeline.h"

// The header's name of the show without --title.
constexpr const char* defaultTitle = "Vantor Demo System";

// Layout of the sheet in pixels.
struct SheetLayout {
  int columns = 4;
  int thumbWidth = 320;
  int thumbHeight;
  int margin = 16;
  int gap = 12;
  int labelHeight = 22;
  int titleHeight = 34;
};

static void thumbOrigin(const SheetLayout& l, int index, double* x, double* y) {
  *x = l.margin + (index % l.columns) * (l.thumbWidth + l.gap);
  *y = l.margin + l.titleHeight + (index / l.columns) * (l.thumbHeight + l.labelHeight + l.gap);
}

static void drawTitle(cairo_t* cr, const SheetLayout& l, const CaptureOptions* o) {
  char title[512];
  snprintf(title, sizeof title, "%s: the show at %dx%d, %d frames per second", o->title ? o->title : defaultTitle,
           o->width, o->height, o->fps);
  cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 16);
  cairo_move_to(cr, l.margin, l.margin + 18);
  cairo_show_text(cr, title);
}

// The framebuffer, scaled into its cell, and its label below it.
static void drawThumb(cairo_t* cr, const SheetLayout& l, int index, int32_t frameMs, const char* name,
                      const uint8_t* rgba, int width, int height) {
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  uint8_t* data = cairo_image_surface_get_data(frame);
  int stride = cairo_image_surface_get_stride(frame);
  for (int y = 0; y < height; y++) {
    const uint8_t* from = rgba + (size_t)(height - 1 - y) * width * 4;  // GL rows run bottom up
    uint32_t* to = (uint32_t*)(data + (size_t)y * stride);
    for (int x = 0; x < width; x++)
      to[x] = (uint32_t)from[x * 4] << 16 | (uint32_t)from[x * 4 + 1] << 8 | from[x * 4 + 2];
  }
  cairo_surface_mark_dirty(frame);

  double x, y;
  thumbOrigin(l, index, &x, &y);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, (double)l.thumbWidth / width, (double)l.thumbHeight / height);
  cairo_set_source_surface(cr, frame, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(frame);

  char label[128];
  snprintf(label, sizeof label, "%d:%02d.%03d  %s", frameMs / 60000, frameMs / 1000 % 60, frameMs % 1000, name);
  cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 13);
  cairo_move_to(cr, x, y + l.thumbHeight + 16);
  cairo_show_text(cr, label);
}

void captureContactSheet(const CaptureOptions* o) {
  SheetLayout l;
  l.thumbHeight = (int)lround((double)l.thumbWidth * o->height / o->width);
  int rows = (showMomentCount + l.columns - 1) / l.columns;
  int sheetWidth = 2 * l.margin + l.columns * l.thumbWidth + (l.columns - 1) * l.gap;
  int sheetHeight = 2 * l.margin + l.titleHeight + rows * (l.thumbHeight + l.labelHeight) + (rows - 1) * l.gap;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sheetWidth, sheetHeight);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.13);
  cairo_paint(cr);
  drawTitle(cr, l, o);

  // Frames of the capture rate up to the last section; only the chosen ones
  // are drawn at full size and read back.
  int32_t lastMs = showMoments[showMomentCount - 1].timeMs;
  int64_t frames = warmUpFrameCount(lastMs, o->fps) + 1;
  double start = secondsNow();
  Progress progress;
  startProgress(&progress, "sheet", frames, o->statsPeriod);
  showProgressTimes(&progress, 0, o->fps);
  std::vector<uint8_t> rgba((size_t)o->width * o->height * 4);
  int next = 0;
  for (int64_t k = 0; k < frames && next < showMomentCount; k++) {
    int32_t t = captureFrameTime(0, k, o->fps);
    bool kept = t >= showMoments[next].timeMs;
    setFrameKept(kept);
    drawShowFrame(t);
    stepProgress(&progress);
    if (!kept) continue;
    readOffscreenRgbaBottomUp(rgba.data());
    // One frame may stand for several sections when the rate is very low.
    while (next < showMomentCount && t >= showMoments[next].timeMs) {
      drawThumb(cr, l, next, t, showMoments[next].name, rgba.data(), o->width, o->height);
      next++;
    }
  }
  setFrameKept(true);
  endProgress(&progress);

  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_write_to_png(sheet, outputTempPath);
  cairo_surface_destroy(sheet);
  if (status != CAIRO_STATUS_SUCCESS)
    failCapture(captureFailed, "cannot write %s: %s", o->outPath, cairo_status_to_string(status));
  keepOutputFile();
  char summary[512];
  snprintf(summary, sizeof summary, "%s: %d sections at %dx%d, %d fps", o->outPath, showMomentCount, o->width,
           o->height, o->fps);
  printSummary(summary, progress.done, secondsNow() - start);
}
