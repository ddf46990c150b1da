// timeline: the show's clock as one table: when each layer of the show is on,
// its cue points, the sections a viewer sees and the moments that show them.
//
// Times are demo time in milliseconds, windows inclusive at both ends, as the
// renderer tests them. The flythrough runs on its own scene time, the demo
// time plus flythroughLeadMs, and the layers after it test that raised value;
// the windows below are all stated in demo time. Plain data with no
// dependencies, so the renderer, the tools and the content generator can
// all read it.
//
// Depends on: nothing at all; every folder and tool may read it.
#pragma once

#include <cstddef>
#include <cstdint>

// An inclusive window of demo time.
struct TimeSpan {
  int32_t firstMs;
  int32_t lastMs;
};

// True when t lies in the window.
constexpr bool spanHolds(const TimeSpan& span, int32_t t) { return t >= span.firstMs && t <= span.lastMs; }

// The last demo time that still draws a frame.
constexpr int32_t showEndMs = 174000;

// ---- the slots' roles ----
// The script fills the texture table from slot 0 in its own order; the show
// gives each of the first showSlotCount slots one role, and every reader of
// the slots (the layers, the content check, the preview) goes by this table.
enum SlotRole : int32_t {
  roleBackdrop,     // the video backdrop
  roleSlide,        // the opening slides, 1 to 3
  roleNoise,        // the noise layer's texture
  roleCaption,      // the flythrough's captions, 1 to 7
  roleLateOverlay,  // the late overlays' countdown, 1 to 4
  roleClosing,      // the closing's flickering pictures, 1 to 5
};
struct SlotUse {
  SlotRole role;
  int32_t number;  // which one of its role, from 1
};
constexpr int32_t showSlotCount = 21;
constexpr SlotUse showSlotUses[showSlotCount] = {
    {roleBackdrop, 1},    {roleSlide, 1},       {roleSlide, 2},       {roleSlide, 3},       {roleNoise, 1},
    {roleCaption, 7},     {roleCaption, 1},     {roleCaption, 2},     {roleCaption, 3},     {roleCaption, 4},
    {roleCaption, 5},     {roleCaption, 6},     {roleLateOverlay, 1}, {roleLateOverlay, 2}, {roleLateOverlay, 3},
    {roleLateOverlay, 4}, {roleClosing, 1},     {roleClosing, 2},     {roleClosing, 3},     {roleClosing, 4},
    {roleClosing, 5},
};
// The slot of the `number`th use of `role` (from 1); -1 when the show has none.
constexpr int32_t slotOf(SlotRole role, int32_t number) {
  for (int32_t i = 0; i < showSlotCount; i++)
    if (showSlotUses[i].role == role && showSlotUses[i].number == number) return i;
  return -1;
}
constexpr int32_t backdropSlot = slotOf(roleBackdrop, 1);
constexpr int32_t noiseSlot = slotOf(roleNoise, 1);

// ---- the opening slides (roleSlide) ----
// Each fades in from black, holds and fades out; black pauses between them.
constexpr int32_t slideCount = 3;
constexpr int32_t slideStartsMs[slideCount] = {3000, 11500, 20000};
constexpr int32_t slideFadeMs = 3000;
constexpr int32_t slideHoldMs = 1500;

// ---- the video backdrop (roleBackdrop) ----
constexpr TimeSpan backdropSpans[2] = {{28001, 84999}, {110001, 155999}};
// The backdrop's last demo time: the video has to reach it.
constexpr int32_t backdropLastUseMs = backdropSpans[1].lastMs;

// ---- the noise layer (roleNoise) ----
// One quad a frame from noiseFirstMs on; in a burst the count falls from 99
// to 0, one every 20 ms.
constexpr int32_t noiseFirstMs = 30001;
constexpr TimeSpan noiseBurstSpans[2] = {{65330, 67328}, {76882, 78880}};

// ---- the flythrough of the built-in model ----
constexpr TimeSpan flythroughSpan = {84001, 108999};
constexpr int32_t flythroughLeadMs = 1000;  // scene time = demo time + this
// The ground fades in from flythroughFadeInMs, holds from flythroughHoldMs,
// fades out from flythroughFadeOutMs to black at flythroughBlackMs.
constexpr int32_t flythroughFadeInMs = 84000;
constexpr int32_t flythroughHoldMs = 85500;
constexpr int32_t flythroughFadeOutMs = 105500;
constexpr int32_t flythroughBlackMs = 107001;
// Camera shots 1 to 8 end at these times; shot 9, a spin, follows to the end.
constexpr int32_t flythroughShotCount = 9;
constexpr int32_t flythroughShotLastMs[8] = {86999, 89999, 92999, 95999, 98999, 101999, 104999, 107999};
// Captions 1 to 7 (roleCaption) fade in and out around their middles.
struct CaptionCue {
  TimeSpan span;
  int32_t middleMs;
  int32_t slot;
};
constexpr CaptionCue captionCues[7] = {
    {{85001, 86999}, 86000, slotOf(roleCaption, 1)},    {{88001, 89999}, 89000, slotOf(roleCaption, 2)},
    {{91001, 92999}, 92000, slotOf(roleCaption, 3)},    {{94001, 95999}, 95000, slotOf(roleCaption, 4)},
    {{97001, 98999}, 98000, slotOf(roleCaption, 5)},    {{100001, 101999}, 101000, slotOf(roleCaption, 6)},
    {{103001, 104999}, 104000, slotOf(roleCaption, 7)},
};

// ---- the late overlays (roleLateOverlay), the countdown over the backdrop ----
constexpr TimeSpan lateOverlaySpans[4] = {{137001, 137999}, {140001, 140999}, {143001, 143999}, {146001, 146999}};

// ---- the closing: flickering pictures (roleClosing) back to back ----
// The last one stays on to the end of the show and beyond.
constexpr TimeSpan flickerSpans[5] = {
    {161519, 162818}, {162819, 164397}, {164398, 165976}, {165977, 167300}, {167301, INT32_MAX}};

// ---- when each slot is first on screen ----
// The first demo time any frame draws the slot's picture (binds it for a
// quad); -1 for a slot the show never draws. The web page loads the
// pictures first seen after its first seconds only after its start prompt.
int32_t slotFirstDrawnMs(int32_t slot);

// ---- sections ----
enum ShowSection : int32_t {
  sectionSlides,      // 0 up to the backdrop
  sectionBackdrop,    // the video backdrop (and the stretches of noise only around it)
  sectionBurst,       // a noise burst over the backdrop
  sectionFlythrough,  // the flythrough, in shots 1 to 9
  sectionOverlay,     // the late overlays' countdown
  sectionClosing,     // from the backdrop's end: the flickering pictures
};

struct SectionAt {
  ShowSection section;
  int32_t shot;  // 1 to 9 in the flythrough, else 0
};

// The section of the show at demo time t (any t; after the end, the closing).
SectionAt findShowSection(int32_t t);

// The section's name at t: "slides", "backdrop", "burst", "flythrough shot N",
// "overlay" or "closing", cut to fit `size` bytes with its terminating zero.
void nameShowSection(int32_t t, char* name, size_t size);

// Page Up: the start of the section at t, or, within its first second, of
// the one before (as chapters go in a player). Page Down: the start of the
// next section; the show's end after the last.
int32_t previousSectionStart(int32_t t);
int32_t nextSectionStart(int32_t t);

// ---- the moments that show each part best (the contact sheet's pictures) ----
struct ShowMoment {
  int32_t timeMs;
  const char* name;
};
constexpr int32_t showMomentCount = 28;
extern const ShowMoment showMoments[showMomentCount];  // in show order; constant
