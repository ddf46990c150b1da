// The show's roles by slot, as a show maker reads them, and what the show
// draws in a role whose slot stays empty (its quad without a picture): the
// texts are made from the timeline's slot roles and windows.
#include <cstdio>
#include <string>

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
