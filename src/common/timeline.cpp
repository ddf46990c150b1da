// timeline: the sections of the show and the moments that show them.
#include "common/timeline.h"

#include <cstdio>

// The flythrough's shot at demo time t inside its window: the first whose end
// is not past, else the spin.
static int32_t findFlythroughShot(int32_t t) {
  for (int32_t i = 0; i < flythroughShotCount - 1; i++)
    if (t <= flythroughShotLastMs[i]) return i + 1;
  return flythroughShotCount;
}

SectionAt findShowSection(int32_t t) {
  if (t < backdropSpans[0].firstMs) return {sectionSlides, 0};
  for (const TimeSpan& burst : noiseBurstSpans)
    if (spanHolds(burst, t)) return {sectionBurst, 0};
  if (spanHolds(flythroughSpan, t)) return {sectionFlythrough, findFlythroughShot(t)};
  if (spanHolds({lateOverlaySpans[0].firstMs, lateOverlaySpans[3].lastMs}, t)) return {sectionOverlay, 0};
  if (t > backdropSpans[1].lastMs) return {sectionClosing, 0};
  return {sectionBackdrop, 0};
}

void nameShowSection(int32_t t, char* name, size_t size) {
  static const char* const names[] = {"slides", "backdrop", "burst", "flythrough", "overlay", "closing"};
  SectionAt at = findShowSection(t);
  if (at.section == sectionFlythrough)
    snprintf(name, size, "%s shot %d", names[at.section], at.shot);
  else
    snprintf(name, size, "%s", names[at.section]);
}

int32_t slotFirstDrawnMs(int32_t slot) {
  if (slot < 0 || slot >= showSlotCount) return -1;
  int32_t n = showSlotUses[slot].number - 1;
  switch (showSlotUses[slot].role) {
    case roleBackdrop: return backdropSpans[0].firstMs;
    case roleSlide: return slideStartsMs[n];
    case roleNoise: return noiseFirstMs;
    case roleCaption: return captionCues[n].span.firstMs;  // demo time: the scene shifts window and time alike
    case roleLateOverlay: return lateOverlaySpans[n].firstMs;
    case roleClosing: return flickerSpans[n].firstMs;
  }
  return -1;
}

static bool sameSection(SectionAt a, SectionAt b) { return a.section == b.section && a.shot == b.shot; }

// The first demo time of the section at t.
static int32_t sectionStart(int32_t t) {
  SectionAt here = findShowSection(t);
  while (t > 0 && sameSection(findShowSection(t - 1), here)) t--;
  return t;
}

int32_t previousSectionStart(int32_t t) {
  int32_t start = sectionStart(t);
  if (t - start > 1000 || start == 0) return start;
  return sectionStart(start - 1);
}

int32_t nextSectionStart(int32_t t) {
  SectionAt here = findShowSection(t);
  for (int32_t u = t + 1; u <= showEndMs; u++)
    if (!sameSection(findShowSection(u), here)) return u;
  return showEndMs;
}

// The middle of slide i's hold.
static constexpr int32_t slideMiddleMs(int32_t i) { return slideStartsMs[i] + slideFadeMs + slideHoldMs / 2; }

// Half a second into late overlay i.
static constexpr int32_t lateOverlayMomentMs(int32_t i) { return lateOverlaySpans[i].firstMs + 499; }

// Shots 1 to 7 at their captions' middles, where the caption is strongest.
const ShowMoment showMoments[showMomentCount] = {
    {1500, "black intro"},
    {slideMiddleMs(0), "slide 1"},
    {slideMiddleMs(1), "slide 2"},
    {slideMiddleMs(2), "slide 3"},
    {29000, "video backdrop"},
    {50000, "backdrop under noise"},
    {65500, "noise burst"},
    {77050, "second noise burst"},
    {captionCues[0].middleMs, "flythrough, shot 1"},
    {captionCues[1].middleMs, "flythrough, shot 2"},
    {captionCues[2].middleMs, "flythrough, shot 3"},
    {captionCues[3].middleMs, "flythrough, shot 4"},
    {captionCues[4].middleMs, "flythrough, shot 5"},
    {captionCues[5].middleMs, "flythrough, shot 6"},
    {captionCues[6].middleMs, "flythrough, shot 7"},
    {106000, "flythrough, shot 8"},
    {109500, "noise only"},
    {125000, "backdrop again"},
    {lateOverlayMomentMs(0), "late overlay 1"},
    {lateOverlayMomentMs(1), "late overlay 2"},
    {lateOverlayMomentMs(2), "late overlay 3"},
    {lateOverlayMomentMs(3), "late overlay 4"},
    {158000, "noise only"},
    {162150, "flicker 1"},
    {163600, "flicker 2"},
    {165200, "flicker 3"},
    {166600, "flicker 4"},
    {170000, "flicker 5"},
};
