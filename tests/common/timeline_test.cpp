// The timeline: its sections at and around every border, and its tables in
// the order and shape the renderer and the contact sheet rely on.
#include <gtest/gtest.h>

#include <string>

#include "common/timeline.h"

namespace {

// The timeline is asked for its section at chosen milliseconds, and its tables are walked to check
// order, gaps and limits. This helper turns the buffer that nameShowSection fills into a string
// for the border cases, while the other tests call findShowSection or read the tables directly.
// Spans include both their first and last millisecond, so a neighbour that follows without a gap
// starts at lastMs + 1.
std::string nameAt(int32_t t) {
  char name[32];
  nameShowSection(t, name, sizeof name);
  return name;
}

TEST(Timeline, NamesTheSectionAtEachBorder) {
  struct Case {
    int32_t t;
    const char* name;
  };
  // Borders are tested as pairs, the last millisecond of one section and the first of the next.
  // Round times do not all fall on the same side: 28000 is still slides, but 87000 is already shot
  // 2. Times before 0 or past the end take the first or last section.
  const Case cases[] = {
      {0, "slides"},       {27999, "slides"},   {28000, "slides"},    {28001, "backdrop"},
      {65329, "backdrop"}, {65330, "burst"},    {67328, "burst"},     {67329, "backdrop"},
      {76882, "burst"},    {78880, "burst"},    {84000, "backdrop"},  {84001, "flythrough shot 1"},
      {86999, "flythrough shot 1"},             {87000, "flythrough shot 2"},
      {104999, "flythrough shot 7"},            {105000, "flythrough shot 8"},
      {107999, "flythrough shot 8"},            {108000, "flythrough shot 9"},
      {108999, "flythrough shot 9"},            {109000, "backdrop"}, {137000, "backdrop"},
      {137001, "overlay"}, {146999, "overlay"}, {147000, "backdrop"}, {155999, "backdrop"},
      {156000, "closing"}, {showEndMs, "closing"}, {2000000000, "closing"}, {-5, "slides"},
  };
  for (const Case& c : cases) EXPECT_EQ(nameAt(c.t), c.name) << "at " << c.t;
}

TEST(Timeline, ShotNumbersRunOneToNineThroughTheFlythrough) {
  // Starting from 0 lets the first shot be 1. Each step may then only stay or rise by one, so
  // reaching the full count at the end proves that no shot was skipped.
  int32_t previous = 0;
  for (int32_t t = flythroughSpan.firstMs; t <= flythroughSpan.lastMs; t++) {
    SectionAt at = findShowSection(t);
    ASSERT_EQ(at.section, sectionFlythrough);
    ASSERT_TRUE(at.shot == previous || at.shot == previous + 1) << "at " << t;
    previous = at.shot;
  }
  EXPECT_EQ(previous, flythroughShotCount);
  EXPECT_EQ(findShowSection(50000).shot, 0);
}

TEST(Timeline, NamesAreCutToTheGivenSize) {
  // Eight bytes hold seven letters and the terminator; a size of 1 leaves room for the terminator
  // alone.
  char name[8] = "xxxxxxx";
  nameShowSection(90000, name, sizeof name);
  EXPECT_STREQ(name, "flythro");
  nameShowSection(90000, name, 1);
  EXPECT_STREQ(name, "");
}

TEST(Timeline, WindowsAreOrderedAndBackToBackWhereTheShowSaysSo) {
  // A slide takes two fades and a hold. The - 1 lets the next slide start exactly when that time
  // is over, but no earlier.
  for (int32_t i = 1; i < slideCount; i++)
    EXPECT_GT(slideStartsMs[i], slideStartsMs[i - 1] + 2 * slideFadeMs + slideHoldMs - 1);
  for (int i = 1; i < 5; i++) EXPECT_EQ(flickerSpans[i].firstMs, flickerSpans[i - 1].lastMs + 1);
  EXPECT_EQ(flickerSpans[4].lastMs, INT32_MAX);
  for (const CaptionCue& c : captionCues) {
    EXPECT_LT(c.span.firstMs, c.middleMs);
    EXPECT_LT(c.middleMs, c.span.lastMs);
    EXPECT_GE(c.span.firstMs, flythroughSpan.firstMs);
    EXPECT_LE(c.span.lastMs, flythroughSpan.lastMs);
  }
  // Index 7 is the eighth shot, ending at 107999, so the ninth has the last 1000 ms, up to 108999.
  EXPECT_EQ(flythroughSpan.lastMs, flythroughShotLastMs[7] + 1000);
}

TEST(Timeline, MomentsComeInShowOrderWithinTheShow) {
  for (int32_t i = 0; i < showMomentCount; i++) {
    EXPECT_GE(showMoments[i].timeMs, 0);
    EXPECT_LE(showMoments[i].timeMs, showEndMs);
    EXPECT_NE(showMoments[i].name, nullptr);
    if (i > 0) {
      EXPECT_GT(showMoments[i].timeMs, showMoments[i - 1].timeMs);
    }
  }
  EXPECT_EQ(showMoments[1].timeMs, 6750);  // slide 1 in the middle of its hold
  EXPECT_EQ(showMoments[8].timeMs, 86000);  // shot 1 at its caption's middle
}

}  // namespace
