// The demo-time forms every tool reads, and the form they print.
#include <gtest/gtest.h>

#include "common/timetext.h"

namespace {

// A bare number is milliseconds, an "s" marks seconds and a colon minutes: "01:35.5" is 60000 +
// 35000 + 500 = 95500.
TEST(TimeText, ReadsEveryForm) {
  struct Case {
    const char* text;
    int32_t ms;
  } cases[] = {
      {"0", 0},           {"95000", 95000},     {"95s", 95000},         {"95.5s", 95500},
      {"0.25s", 250},     {"0.001s", 1},        {"1:35", 95000},        {"01:35.000", 95000},
      {"01:35.5", 95500}, {"2:54", 174000},     {"0:00.007", 7},        {"100:00", 6000000},
  };
  for (const Case& c : cases) {
    // The limit lies above the largest case, 6000000, so it refuses none of them.
    int32_t ms = -1;
    EXPECT_TRUE(parseTimeMs(c.text, 10000000, &ms)) << c.text;
    EXPECT_EQ(ms, c.ms) << c.text;
  }
}

// Seconds after a colon need two digits below 60, and a fraction finer than a millisecond is
// refused rather than rounded.
TEST(TimeText, RefusesWhatIsNotATime) {
  for (const char* text : {"", "-5", "5 s", "5ms", "1:5", "1:60", "1:35.", "1.5", "95.0001s", "s", ":30",
                           "1:30s", "12345678901", "0x10", "1e3"}) {
    int32_t ms = 0;
    EXPECT_FALSE(parseTimeMs(text, 10000000, &ms)) << text;
  }
  // The limit is inclusive: 174000 passes, 174001 does not.
  int32_t ms = 0;
  EXPECT_FALSE(parseTimeMs("174001", 174000, &ms));
  EXPECT_TRUE(parseTimeMs("174000", 174000, &ms));
}

TEST(TimeText, FormatsMinutesSecondsAndMilliseconds) {
  char text[32];
  formatTimeMs(95000, text, sizeof text);
  EXPECT_STREQ(text, "01:35.000");
  formatTimeMs(174000, text, sizeof text);
  EXPECT_STREQ(text, "02:54.000");
  formatTimeMs(7, text, sizeof text);
  EXPECT_STREQ(text, "00:00.007");
  // The sign goes before the minutes, once.
  formatTimeMs(-40, text, sizeof text);
  EXPECT_STREQ(text, "-00:00.040");
}

}  // namespace
