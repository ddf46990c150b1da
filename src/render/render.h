// render: draws one frame of the fixed show for a demo time.
//
// Pure GL 1.1 on the calling thread's current context; knows nothing of SDL
// or audio, so the player, the tests and the capture tool drive the same code.
// Owns the GL texture objects of the texture table (created on the first
// frame), `fovPhase`, and the random numbers of the show.
#pragma once

#include <cstdint>

extern float fovPhase;          // set by the mesh scene; read and reset by the next frame's projection
extern bool texturesUploaded;   // true once the first frame created the textures

// Draws the whole show for demo time t (ms).
void renderFrame(int32_t t);

// Binds the slot's texture, sets its min filter to nearest and draws the wide
// quad at `depth` in the current colour.
void drawOverlayQuad(int32_t slot, float depth);

// The wide (half-width 11) and square (half-width 8.3) screen quads.
void drawScreenQuad(float halfWidth, float depth);

// Mesh flythrough layer for 84001 <= t <= 108999; returns t + 1000.
int32_t drawMeshScene(int32_t t);

// The show's random numbers: uniform over 0..32767, one never-seeded sequence.
int32_t demoRandom();

// ---- for tests ----
void resetRenderForTests();  // fovPhase 0, textures not uploaded, no mesh list
