// Which file names belong to a numbered PNG sequence, and as which frame.
#include <gtest/gtest.h>

#include "capture.h"

TEST(SequenceName, FrameOfAFileNameIsTheSpellingThePatternGives) {
  struct Case {
    const char* pattern;
    const char* file;
    int64_t frame;
  } cases[] = {
      {"out/f%03d.png", "f007.png", 7},       {"out/f%03d.png", "f0007.png", -1},  // over-padded
      {"out/f%03d.png", "f1234.png", 1234},   {"out/f%03d.png", "f07.png", -1},    // too short
      {"f%d.png", "f0.png", 0},               {"f%d.png", "f00.png", -1},
      {"f%d.png", "f10.png", 10},             {"f%d.png", "f.png", -1},
      {"f%09d.png", "f000000042.png", 42},    {"f%d.png", "f12345678901.png", -1},  // more than 10 digits
      {"f%02d.png", "g01.png", -1},           {"f%02d.png", "f01.jpg", -1},
      {"f%02d.png", "f0a.png", -1},           {"f%02d.png", "f99.png", 99},
  };
  for (const Case& c : cases) EXPECT_EQ(sequenceFrameOf(c.pattern, c.file), c.frame) << c.pattern << " " << c.file;
}
