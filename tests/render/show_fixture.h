// Small fixture pictures and videos for the renderer's tests, written straight
// into the texture table, and pixel checks against what a viewer would see.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "glharness.h"

struct Rgba {
  int r, g, b, a;
};

// The four quadrant colours of a fixture picture: top left, top right,
// bottom left, bottom right.
struct Quadrants {
  Rgba topLeft, topRight, bottomLeft, bottomRight;
};

// Fixture pictures are 16 x 16: flat quadrants of 8 x 8 texels, so linear
// magnification blends only near the quadrant borders.
enum { fixtureSize = 16 };

// A fresh renderer and an empty table whose last slot is `lastIndex`
// (every slot up to it a refused 0 x 0 picture until a fixture fills it).
void startShow(int32_t lastIndex);

// Puts a flat RGBA picture into `slot`.
void putPicture(int32_t slot, Rgba colour);
// Puts an RGBA picture of four flat quadrants into `slot`.
void putQuadrantPicture(int32_t slot, const Quadrants& q);
// Makes `slot` a video whose pixels point at its stream's RGB frame of four
// flat quadrants (alpha is ignored).
void putVideo(int32_t slot, const Quadrants& q);
// Makes `slot` a video that has not advanced yet: its pixels are the w*h
// placeholder, its stream's RGB frame holds `q`.
void putUnadvancedVideo(int32_t slot, const Quadrants& q);
// Points a video slot's pixels at its stream's RGB frame (what an advance does).
void advanceVideo(int32_t slot);
// Refills a video slot's RGB frame with flat quadrants and marks it new, as the video step does.
void paintVideo(int32_t slot, const Quadrants& q);

// The standard show: slot 0 a video of `standardVideo`, slot 1 a picture of
// `standardSlide1`, every other slot up to 20 a flat picture of
// standardPictures[slot]; the noise texture (slot 4) is fully transparent.
void startStandardShow();
extern const Quadrants standardVideo;
extern const Quadrants standardSlide1;
extern const Rgba standardPictures[21];

Quadrants flatQuadrants(Rgba c);

// Colour of a picture texel `c` drawn opaque in colour (cr, cg, cb).
Rgb tinted(Rgba c, float cr, float cg, float cb);

// Pixel at (x, y) within `tolerance` of `want` in every channel.
testing::AssertionResult pixelNear(int x, int y, Rgb want, int tolerance = 2);

// Sample points in the middle of each quadrant of the square (slide) quad
// and of the wide quad, both at depth 20 under a 45-degree view at 800 x 600.
extern const int squareSamples[4][2];
extern const int wideSamples[4][2];

// Current GL colour and texture binding after a frame.
void currentColour(float out[4]);
uint32_t boundTexture();

// The backdrop's tint.
constexpr float tintR = 0.95f, tintG = 0.7f, tintB = 0.15f;

// Opens the 800 x 600 harness once; every renderer test starts with it.
void openHarnessOrFail();
