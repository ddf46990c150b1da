// The show's roles by slot, as a show maker reads them, and what the show
// draws in a role whose slot stays empty (its quad without a picture): the
// texts are made from the timeline's slot roles and windows. Also each
// role's time on screen and the shape of picture it shows, from the
// timeline's windows and the renderer's quads.
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>

#include "render/quads.h"

#include "preview.h"

// A demo time as a show maker reads it, to the tenth of a second: "0:03",
// "0:11.5", "2:41.5".
static std::string clockText(int32_t ms) {
  int32_t tenths = (ms + 50) / 100;
  char text[32];
  if (tenths % 10)
    snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  else
    snprintf(text, sizeof text, "%d:%02d", tenths / 600, tenths / 10 % 60);
  return text;
}

struct RoleText {
  std::string name;
  std::string whenEmpty;
};

static RoleText describeRole(SlotUse use) {
  int32_t n = use.number;
  std::string number = std::to_string(n);
  switch (use.role) {
    case roleBackdrop:
      return {"video backdrop", "a plain orange screen from " + clockText(backdropSpans[0].firstMs) + " to " +
                                    clockText(backdropSpans[0].lastMs) + " and " + clockText(backdropSpans[1].firstMs) +
                                    " to " + clockText(backdropSpans[1].lastMs)};
    case roleSlide: {
      std::string at = clockText(slideStartsMs[n - 1]);
      return {"slide " + number + " (" + at + ")", "a plain grey square fading in and out at " + at};
    }
    case roleNoise:
      return {"noise", "a plain white screen over everything from " + clockText(noiseFirstMs) + " to the end"};
    case roleCaption: {
      std::string at = clockText(captionCues[n - 1].middleMs);
      return {"caption " + number + " (" + at + ")", "a white veil over the flythrough at " + at};
    }
    case roleLateOverlay: {
      std::string at = clockText(lateOverlaySpans[n - 1].firstMs);
      return {"overlay " + number + " (" + at + ")", "a plain orange screen for a second at " + at};
    }
    case roleClosing: {
      std::string at = clockText(flickerSpans[n - 1].firstMs);
      bool last = flickerSpans[n - 1].lastMs == INT32_MAX;
      return {"closing " + number + " (" + at + ")",
              last ? "a flickering white screen from " + at + " to the end" : "a flickering white screen at " + at};
    }
  }
  return {"not used by the show", "nothing"};
}

static const RoleText& roleText(int32_t slot) {
  static RoleText texts[showRoleCount];
  static bool made = false;
  if (!made) {
    for (int32_t i = 0; i < showRoleCount; i++) texts[i] = describeRole(showSlotUses[i]);
    made = true;
  }
  return texts[slot];
}

const char* slotRoleName(int32_t slot) {
  return slot >= 0 && slot < showRoleCount ? roleText(slot).name.c_str() : "not used by the show";
}

const char* emptyRoleEffect(int32_t slot) {
  return slot >= 0 && slot < showRoleCount ? roleText(slot).whenEmpty.c_str() : "nothing";
}

// ---- when each role is on screen ----

static std::string spanText(int32_t firstMs, int32_t lastMs) {
  return clockText(firstMs) + "-" + (lastMs == INT32_MAX ? std::string("end") : clockText(lastMs));
}

static std::string onScreenText(SlotUse use) {
  int32_t n = use.number;
  switch (use.role) {
    case roleBackdrop:
      return spanText(backdropSpans[0].firstMs, backdropSpans[0].lastMs) + ", " +
             spanText(backdropSpans[1].firstMs, backdropSpans[1].lastMs);
    case roleSlide:
      return spanText(slideStartsMs[n - 1], slideStartsMs[n - 1] + 2 * slideFadeMs + slideHoldMs - 1);
    case roleNoise: return spanText(noiseFirstMs, INT32_MAX);
    case roleCaption: return spanText(captionCues[n - 1].span.firstMs, captionCues[n - 1].span.lastMs);
    case roleLateOverlay: return spanText(lateOverlaySpans[n - 1].firstMs, lateOverlaySpans[n - 1].lastMs);
    case roleClosing: return spanText(flickerSpans[n - 1].firstMs, flickerSpans[n - 1].lastMs);
  }
  return "never";
}

const char* slotOnScreen(int32_t slot) {
  static std::string texts[showRoleCount];
  if (slot < 0 || slot >= showRoleCount) return "never";
  if (texts[slot].empty()) texts[slot] = onScreenText(showSlotUses[slot]);
  return texts[slot].c_str();
}

// ---- the shape each role shows ----

// The wide quad's own shape, width over height (22 x 16.6, near 4:3).
static const double wideQuadAspect = wideQuadHalfWidth / squareQuadHalfWidth;

// The shapes a role's picture may have without looking stretched: the quad's
// own, and for the wide quad the power-of-two shape its pictures are made in
// (drawn in the quad's units, as the default content is). None: any shape
// (the noise is a grain, tiled and stretched at random every frame).
struct RoleShapes {
  double aspects[2];
  int32_t count;
};

static RoleShapes roleShapes(int32_t slot) {
  if (slot < 0 || slot >= showRoleCount) return {{0, 0}, 0};
  switch (showSlotUses[slot].role) {
    case roleSlide: return {{1, 0}, 1};
    case roleNoise: return {{0, 0}, 0};
    case roleBackdrop: return {{wideQuadAspect, 1}, 2};  // the default video is 512 x 512
    default: return {{wideQuadAspect, 2}, 2};            // the default pictures are 1024 x 512
  }
}

// "4:3", "2:1", "16:9"; an odd shape as "1.78:1". The wide quad's 22:16.6 reads 4:3.
static std::string aspectText(double aspect) {
  if (std::fabs(aspect / wideQuadAspect - 1) < 1e-6) return "4:3";
  for (int32_t h = 1; h <= 16; h++) {
    double w = aspect * h;
    if (std::fabs(w - std::round(w)) < 1e-6 && std::round(w) <= 32) return std::to_string((int)std::round(w)) + ":" + std::to_string(h);
  }
  char text[32];
  snprintf(text, sizeof text, "%.2f:1", aspect);
  return text;
}

std::string pictureShapeText(int32_t width, int32_t height) {
  int32_t g = std::gcd(width, height);
  std::string shape = g > 0 && width / g <= 32 && height / g <= 32
                          ? std::to_string(width / g) + ":" + std::to_string(height / g)
                          : aspectText((double)width / height);
  return shape + " (" + std::to_string(width) + "x" + std::to_string(height) + ")";
}

const char* slotShapeText(int32_t slot) {
  static std::string texts[showRoleCount];
  if (slot < 0 || slot >= showRoleCount) return "-";
  if (texts[slot].empty()) {
    RoleShapes shapes = roleShapes(slot);
    texts[slot] = shapes.count ? aspectText(shapes.aspects[0]) : "any";
    if (shapes.count > 1) texts[slot] += " or " + aspectText(shapes.aspects[1]);
  }
  return texts[slot].c_str();
}

std::string roleShapeMismatch(int32_t slot, int32_t width, int32_t height) {
  RoleShapes shapes = roleShapes(slot);
  if (!shapes.count || width <= 0 || height <= 0) return "";
  double aspect = (double)width / height;
  // The accepted shape nearest this one, and how far it is.
  double nearest = shapes.aspects[0], apart = 0;
  for (int32_t i = 0; i < shapes.count; i++) {
    double a = shapes.aspects[i], d = std::max(aspect / a, a / aspect);
    if (i == 0 || d < apart) {
      nearest = a;
      apart = d;
    }
  }
  if (apart <= 1.1) return "";
  SlotRole role = showSlotUses[slot].role;
  char factor[64];
  snprintf(factor, sizeof factor, "%.1f times %s", apart, aspect > nearest ? "taller" : "wider");
  std::string said = "is " + pictureShapeText(width, height) + ", not the " + slotShapeText(slot) + " this role shows: " +
                     (role == roleSlide ? "the square quad" : "the wide quad (22 x 16.6)") + " stretches it " + factor +
                     " than a " + aspectText(nearest) + " picture; ";
  // Pictures and videos come in power-of-two sizes, so the advice names one.
  if (role == roleSlide) return said + "make it square (such as 512x512)";
  if (role == roleBackdrop) return said + "crop it to 4:3 and scale it to a square such as 512x512, as the default video is";
  return said + "make it 2:1 (such as 1024x512) and draw it in the quad's units, as the default pictures are";
}
