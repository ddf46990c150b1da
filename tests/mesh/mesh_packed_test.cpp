// The page's copy of the built-in model (web/packmesh.py: deflated, inflated
// at start-up) holds the very numbers the compiled model does, bit for bit:
// the page's flythrough is the native one's.
#include <gtest/gtest.h>

#include <cstring>

#include "render/mesh.h"

extern const float (*const packedPositions)[3];
extern const float (*const packedNormals)[3];
extern const MeshTriangle* const packedTriangles;
extern const int32_t packedPositionCount, packedNormalCount, packedTriangleCount;

TEST(MeshPacked, TheSameArraysBitForBit) {
  ASSERT_EQ(packedPositionCount, meshPositionCount);
  ASSERT_EQ(packedNormalCount, meshNormalCount);
  ASSERT_EQ(packedTriangleCount, meshTriangleCount);
  // memcmp: a -0 where the source says 0 counts as a difference.
  for (int32_t i = 0; i < meshPositionCount; i++)
    ASSERT_EQ(memcmp(packedPositions[i], meshPositions[i], sizeof meshPositions[i]), 0) << "position " << i;
  for (int32_t i = 0; i < meshNormalCount; i++)
    ASSERT_EQ(memcmp(packedNormals[i], meshNormals[i], sizeof meshNormals[i]), 0) << "normal " << i;
  for (int32_t i = 0; i < meshTriangleCount; i++)
    ASSERT_EQ(memcmp(&packedTriangles[i], &meshTriangles[i], sizeof(MeshTriangle)), 0) << "triangle " << i;
}
