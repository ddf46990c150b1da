// The model's two passes drawn by hand (the web build's way: vertex arrays
// and edge quads) against the display list with wide lines, on real GL: the
// same silhouettes where the outlines fall, the ground elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/mesh.h"
#include "show_fixture.h"

namespace {

// Outline pixels: far darker than the ground.
bool dark(const std::vector<uint8_t>& f, int x, int y) {
  size_t i = ((size_t)y * harnessWidth() + x) * 3;
  return f[i] + f[i + 1] + f[i + 2] < 150;
}

// Dark pixels of `a` with no dark pixel of `b` within one pixel.
int unmatched(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* darkCount) {
  int w = harnessWidth(), h = harnessHeight(), count = 0;
  *darkCount = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      if (!dark(a, x, y)) continue;
      ++*darkCount;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; dy++)
        for (int dx = -1; dx <= 1 && !near; dx++)
          near = x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h && dark(b, x + dx, y + dy);
      if (!near) count++;
    }
  return count;
}

std::vector<uint8_t> frameAt(int32_t t, bool byHand) {
  meshDrawnByHand = byHand;
  startStandardShow();
  renderFrames({t});
  std::vector<uint8_t> frame = readFrame();
  swapHarness();
  meshDrawnByHand = false;
  return frame;
}

// With VANTOR_MESH_DUMP=DIR, both frames of each time go there as PPM files
// (bottom row first, as GL reads them), to look at what differs.
void dumpFrame(const std::vector<uint8_t>& f, int32_t t, const char* way) {
  const char* dir = std::getenv("VANTOR_MESH_DUMP");
  if (!dir) return;
  std::string name = std::string(dir) + "/" + way + "-" + std::to_string(t) + ".ppm";
  FILE* out = std::fopen(name.c_str(), "wb");
  if (!out) return;
  std::fprintf(out, "P6\n%d %d\n255\n", harnessWidth(), harnessHeight());
  std::fwrite(f.data(), 1, f.size(), out);
  std::fclose(out);
}

TEST(MeshByHand, DrawsTheOutlinesTheDisplayListDraws) {
  openHarnessOrFail();
  // Shots near and far, and the closing spin: every flythrough still of the
  // browser's test.
  for (int32_t t : {84500, 86500, 90000, 95000, 101500, 104000, 105000}) {
    std::vector<uint8_t> native = frameAt(t, false), hand = frameAt(t, true);
    dumpFrame(native, t, "native");
    dumpFrame(hand, t, "hand");
    int nativeDark = 0, handDark = 0;
    int missing = unmatched(native, hand, &nativeDark), extra = unmatched(hand, native, &handDark);
    SCOPED_TRACE(testing::Message() << "t " << t << ": outline pixels " << nativeDark << " native, " << handDark
                                    << " by hand; " << missing << " missing, " << extra << " extra");
    std::printf("t %6d: outline pixels %6d native, %6d by hand; %5d missing, %5d extra\n", t, nativeDark, handDark,
                missing, extra);
    EXPECT_GT(nativeDark, harnessWidth() * harnessHeight() / 500) << "the shot shows outlines";
    // Lines along creases and coplanar faces lie at their faces' depth,
    // where a depth step decides which pixels pass: with the corners at the
    // ends' own clip depths and the edges in GL's order, measured at most
    // 1.3 % lost (101.5 s) and 0.3 % found.
    EXPECT_LT(missing, nativeDark * 3 / 100);
    EXPECT_LT(extra, nativeDark * 3 / 100);
  }
}

}  // namespace
