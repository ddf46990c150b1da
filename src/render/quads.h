// quads: the screen quads every picture layer of the frame draws on.
//
// Pure GL 1.1 immediate mode; each quad lies in eye space at a depth, so it
// fills the screen whatever the modelview held before a layer reset it.
#pragma once

#include <cstdint>

// The wide (half-width 11) and square (half-width 8.3) screen quads: the
// four corners from top right counter-clockwise, a picture's first row at the
// top edge, unmirrored.
void drawScreenQuad(float halfWidth, float depth);
constexpr float wideQuadHalfWidth = 11.0f;
constexpr float squareQuadHalfWidth = 8.3f;

// A screen quad with its own texture span: s from sLeft to sRight across,
// t from tTop to tBottom down (drawScreenQuad spans 0..1 both ways).
void drawScreenQuadSpanning(float halfWidth, float depth, float sLeft, float tTop, float sRight,
                            float tBottom);

// Binds the slot's texture, sets its min filter to nearest and draws the wide
// quad at `depth` in the current colour.
void drawOverlayQuad(int32_t slot, float depth);
