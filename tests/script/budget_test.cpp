// measureShowMemory: the slots the statements would fill, walked without
// running any, and what each will hold by the size its file declares.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "common/messages.h"
#include "script/script.h"
#include "support.h"
#include "textures/textures.h"

namespace {

// Measures small scripts in a temporary directory that holds two PNGs, and checks the slots
// counted, their bytes and the text of a refusal. measure() runs measureShowMemory inside that
// directory because the scripts name their pictures by relative paths. The count also depends on
// the episode and texture table, which SetUp resets, and the budget on an environment variable,
// which the tests that set it remove again.
class ShowMemoryTest : public testing::Test {
 protected:
  void SetUp() override {
    resetScriptForTests();
    resetTexturesForTests();
    dir = makeTempDir("showmemory");
    // Sized for the larger picture, 2048 bytes; the RGB one needs only 16 * 16 * 3 = 768 of them.
    uint8_t pixels[32 * 16 * 4] = {};
    ASSERT_TRUE(writePng(dir + "/wide.png", pixels, 32, 16, 4));
    ASSERT_TRUE(writePng(dir + "/rgb.png", pixels, 16, 16, 3));
  }
  ShowMemory measure(const std::string& script) {
    ShowMemory memory;
    inDirectory(dir, [&] { memory = measureShowMemory(script); });
    return memory;
  }
  std::string dir;
};

// One statement to a line, so a test can work out the line number of each slot.
std::string textures(int count, const char* file) {
  std::string script;
  for (int i = 0; i < count; i++) script += "texture t" + std::to_string(i) + " = LoadPNG('" + file + "');\n";
  return script;
}

TEST_F(ShowMemoryTest, CountsEachSlotAPictureFillsWithItsPixelsAndGlsCopy) {
  ShowMemory memory = measure("episode 1;\n" + textures(3, "wide.png") + "texture g = LoadPNG(rgb.png);\n");
  ASSERT_EQ(memory.items.size(), 4u);
  // Eight bytes a pixel: four for the decoded RGBA and four for the GL copy, here 4096 in all.
  EXPECT_EQ(memory.items[0].cost.bytes, 32 * 16 * 8);
  EXPECT_EQ(memory.items[3].cost.bytes, 16 * 16 * 8);  // RGB is held as RGBA
  EXPECT_EQ(memory.items[3].line, 5u);
  EXPECT_EQ(memory.total, 3 * 32 * 16 * 8 + 16 * 16 * 8);
  EXPECT_EQ(memory.budget, defaultShowMemoryBudget);
  EXPECT_EQ(largestShowFileLine(memory), 2u);
}

TEST_F(ShowMemoryTest, LeavesOutWhatThePlayerNeverLoads) {
  // An unopenable picture ends the count: the two before it stay, while it and the five after it
  // are left out.
  struct Case {
    const char* name;
    std::string script;
    size_t slots;
  } cases[] = {
      {"outside an episode", textures(2, "wide.png") + "episode 1;\n" + textures(1, "wide.png"), 1},
      {"past the table's 1024 slots", "episode 1;\n" + textures(1030, "wide.png"), 1024},
      {"after a picture that cannot be opened", "episode 1;\n" + textures(2, "wide.png") + textures(1, "missing.png") +
                                                     textures(5, "wide.png"), 2},
      {"a definition that loads no file", "episode 1;\ntexture a = Load( 'wide.png' );\n" + textures(1, "wide.png"), 1},
      {"a statement left without its ';'", "episode 1;\n" + textures(1, "wide.png") + "texture x = LoadPNG(wide.png)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(measure(c.script).items.size(), c.slots);
  }
}

TEST_F(ShowMemoryTest, GoesOnPastAPictureThatCannotBeOpenedWhenAsked) {
  std::string script = "episode 1;\n" + textures(2, "wide.png") + textures(1, "missing.png") + textures(5, "wide.png");
  ShowMemory memory;
  // With true the missing picture is merely skipped: 2 before it and 5 after it make 7.
  inDirectory(dir, [&] { memory = measureShowMemory(script, true); });
  EXPECT_EQ(memory.items.size(), 7u);
  EXPECT_EQ(memory.total, 7 * 32 * 16 * 8);
}

TEST_F(ShowMemoryTest, StartsFromTheTableAndEpisodeAsTheyStand) {
  currentEpisode = 2;
  // Slots 1020 to 1023 are still free, so four of the eight pictures fit. The script has no
  // episode statement and relies on the one set above.
  textureTable.lastIndex = 1019;
  EXPECT_EQ(measure(textures(8, "wide.png")).items.size(), 4u);
}

TEST_F(ShowMemoryTest, NamesTheLargestFilesWithTheirSlots) {
  setenv("VANTOR_MEMORY_BUDGET", "1", 1);
  std::string script = "episode 1;\n" + textures(1, "rgb.png") + textures(600, "wide.png");
  ShowMemory memory = measure(script);
  // The variable counts MiB. The script needs 600 * 4096 + 2048 = 2459648 bytes, which prints as
  // 2.3 MiB.
  EXPECT_EQ(memory.budget, 1 << 20);
  EXPECT_EQ(overBudgetText(memory),
            "the show needs 2.3 MiB for its 601 pictures and videos (decoded, and the GL copy of each), above its "
            "budget of 1.0 MiB; the largest: wide.png (32 x 16, 2.3 MiB in 600 slots), rgb.png (16 x 16, 0.0 MiB)");
  LoadProblem problem;
  bool refused = false, within = true;
  inDirectory(dir, [&] {
    refused = showOverMemoryBudget(script, &problem);
    within = !showOverMemoryBudget(textures(1, "wide.png"), &problem);
  });
  // Removed before the checks, so that later tests see the default budget.
  unsetenv("VANTOR_MEMORY_BUDGET");
  EXPECT_TRUE(refused);
  EXPECT_TRUE(within);
  EXPECT_STREQ(problem.path, "data/demo.script");
  EXPECT_STREQ(problem.line, "");
}

TEST(ShowMemoryBudget, TakesTheVariableOnlyAsAPlainNumber) {
  // 4096 MiB is 4 GiB. Zero, signs, trailing letters and an empty value give the default, as does
  // a number whose byte count would not fit in 64 bits.
  const struct {
    const char* value;
    int64_t budget;
  } cases[] = {{"4096", 4096ll << 20}, {"", defaultShowMemoryBudget}, {"0", defaultShowMemoryBudget},
               {"12k", defaultShowMemoryBudget}, {"-5", defaultShowMemoryBudget},
               {"99999999999999", defaultShowMemoryBudget}};
  for (const auto& c : cases) {
    setenv("VANTOR_MEMORY_BUDGET", c.value, 1);
    EXPECT_EQ(showMemoryBudget(), c.budget) << c.value;
  }
  unsetenv("VANTOR_MEMORY_BUDGET");
}

}  // namespace
