// model: lays out the built-in model (slab, rows of blocks, posts, small
// parts) and pads it to its fixed counts.
#pragma once

#include <vector>

#include "shapes.h"

// The model's fixed counts; the generator fails rather than write others.
enum {
  modelPositionCount = 11099,
  modelNormalCount = 4956,
  modelTriangleCount = 18140,
  modelFlatTriangleCount = 14933,
};

// The model's pieces in drawing order; the first is the slab, the last the
// pyramid that ends the data.
std::vector<Piece> buildModel();
