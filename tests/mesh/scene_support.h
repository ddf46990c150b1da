// Helpers of the flythrough's GL tests: a scene frame drawn the way the
// frame renderer draws it, pixel statistics, and PNG stills for a look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glharness.h"

// Opens the 800 x 600 harness once; false when there is no GL.
bool openSceneHarness();

// Draws the frames at the given demo times through renderFrame and leaves
// the last one in the back buffer.
void drawFrames(const std::vector<int32_t>& times);

// How many pixels of the frame are within `tolerance` of `c` in every channel.
int countPixels(const std::vector<uint8_t>& frame, Rgb c, int tolerance);

// Writes the frame (top row first, RGB) as a PNG; false on failure.
bool writeStill(const std::string& path, const std::vector<uint8_t>& frame, int width, int height);
