// framestep: the one step that turns a demo time into a drawn frame.
//
// Publishes the time, brings the video slots up to it and draws the frame
// into the current GL context. It knows nothing of SDL or the window, so the
// player's loop (which then swaps), the capture tool, the preview and the
// tests all take the same step.
//
// Depends on: audio (demoTimeMs), textures (the video step), render.
#pragma once

#include <cstdint>

// Publishes demoTimeMs = t and advances every video slot to it; no GL work.
void advanceShowTo(int32_t t);

// One frame of the show at demo time t: advanceShowTo(t), then renderFrame(t).
// The video goes first so that its picture exists when the first frame
// creates the textures.
void drawShowFrame(int32_t t);
