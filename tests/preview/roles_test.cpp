// The roles table the check prints, made from the timeline's slot roles: the
// texts a show maker reads, for every slot of the show and beyond it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "preview.h"

namespace {

TEST(SlotRoles, EverySlotReadsAsTheShowUsesIt) {
  struct Row {
    int32_t slot;
    const char* name;
    const char* whenEmpty;
  } rows[] = {
      {0, "video backdrop", "a plain orange screen from 0:28 to 1:25 and 1:50 to 2:36"},
      {1, "slide 1 (0:03)", "a plain grey square fading in and out at 0:03"},
      {2, "slide 2 (0:11.5)", "a plain grey square fading in and out at 0:11.5"},
      {3, "slide 3 (0:20)", "a plain grey square fading in and out at 0:20"},
      {4, "noise", "a plain white screen over everything from 0:30 to the end"},
      {5, "caption 7 (1:44)", "a white veil over the flythrough at 1:44"},
      {6, "caption 1 (1:26)", "a white veil over the flythrough at 1:26"},
      {11, "caption 6 (1:41)", "a white veil over the flythrough at 1:41"},
      {12, "overlay 1 (2:17)", "a plain orange screen for a second at 2:17"},
      {15, "overlay 4 (2:26)", "a plain orange screen for a second at 2:26"},
      {16, "closing 1 (2:41.5)", "a flickering white screen at 2:41.5"},
      {19, "closing 4 (2:46)", "a flickering white screen at 2:46"},
      {20, "closing 5 (2:47.3)", "a flickering white screen from 2:47.3 to the end"},
      {21, "not used by the show", "nothing"},
      {-1, "not used by the show", "nothing"},
  };
  for (const Row& row : rows) {
    EXPECT_STREQ(slotRoleName(row.slot), row.name) << row.slot;
    EXPECT_STREQ(emptyRoleEffect(row.slot), row.whenEmpty) << row.slot;
  }
}

// When each role is on screen, from its first to its last demo time.
TEST(SlotRoles, EachRoleSaysWhenItIsOnScreen) {
  struct Row {
    int32_t slot;
    const char* onScreen;
  } rows[] = {
      {0, "0:28-1:25, 1:50-2:36"}, {1, "0:03-0:10.5"},  {3, "0:20-0:27.5"},   {4, "0:30-end"},
      {5, "1:43-1:45"},            {6, "1:25-1:27"},    {12, "2:17-2:18"},    {16, "2:41.5-2:42.8"},
      {20, "2:47.3-end"},          {21, "never"},       {-1, "never"},
  };
  for (const Row& row : rows) EXPECT_STREQ(slotOnScreen(row.slot), row.onScreen) << row.slot;
}

// A picture within a tenth of one of its role's shapes fits; any other is
// named with both shapes and how the quad stretches it.
TEST(SlotRoles, APictureOfAnotherShapeIsNamedWithBoth) {
  struct Row {
    int32_t slot, width, height;
    const char* said;  // "" when it fits
  } rows[] = {
      {1, 512, 512, ""},
      {1, 512, 256, "is 2:1 (512x256), not the 1:1 this role shows: the square quad stretches it 2.0 times taller than a 1:1 picture; make it square"},
      {6, 1024, 512, ""},
      {6, 1000, 540, ""},   // within a tenth of 2:1
      {6, 800, 600, ""},    // the wide quad's own shape
      {6, 1024, 256, "is 4:1 (1024x256), not the 4:3 or 2:1 this role shows: the wide quad (22 x 16.6) stretches it 2.0 times taller than a 2:1 picture"},
      {12, 512, 512, "is 1:1 (512x512), not the 4:3 or 2:1 this role shows: the wide quad (22 x 16.6) stretches it 1.3 times wider than a 4:3 picture"},
      {20, 256, 1024, "is 1:4 (256x1024)"},
      {0, 512, 512, ""},
      {0, 640, 480, ""},
      {0, 1920, 1080, "is 16:9 (1920x1080), not the 4:3 or 1:1 this role shows: the wide quad (22 x 16.6) stretches it 1.3 times taller than a 4:3 picture; crop it to 4:3"},
      {0, 1366, 768, "is 1.78:1 (1366x768)"},
      {4, 1024, 64, ""},    // the noise is a grain: any shape
      {21, 1024, 64, ""},   // beyond the show's roles
  };
  for (const Row& row : rows) {
    std::string said = roleShapeMismatch(row.slot, row.width, row.height);
    if (!*row.said)
      EXPECT_EQ(said, "") << row.slot << " " << row.width << "x" << row.height;
    else
      EXPECT_EQ(said.rfind(row.said, 0), 0u) << said;
  }
  EXPECT_STREQ(slotShapeText(1), "1:1");
  EXPECT_STREQ(slotShapeText(4), "any");
  EXPECT_STREQ(slotShapeText(9), "4:3 or 2:1");
}

// docs/roles.md has a row for every slot with the role and the time on
// screen that the check prints.
TEST(SlotRoles, TheDocumentsTableSaysWhatTheCheckSays) {
  const char* source = getenv("VANTOR_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream file(std::string(source) + "/docs/roles.md");
  std::stringstream text;
  text << file.rdbuf();
  std::string doc = text.str();
  for (int32_t slot = 0; slot < showRoleCount; slot++) {
    std::string start = "| " + std::to_string(slot) + " | ";
    size_t at = doc.find("\n" + start);
    ASSERT_NE(at, std::string::npos) << "no row for slot " << slot;
    std::string row = doc.substr(at + 1, doc.find('\n', at + 1) - at - 1);
    EXPECT_EQ(row.find(start + slotRoleName(slot) + " | "), 0u) << row;
    EXPECT_NE(row.find(" | " + std::string(slotOnScreen(slot)) + " | "), std::string::npos) << row;
  }
}

// Each role's uses are numbered 1, 2, ... without a gap, and the layers'
// slots come out where the show's content puts them.
TEST(SlotRoles, TheTableNumbersEachRoleFromOne) {
  for (int32_t i = 0; i < showSlotCount; i++) {
    SlotUse use = showSlotUses[i];
    EXPECT_EQ(slotOf(use.role, use.number), i);
    if (use.number > 1) {
      EXPECT_GE(slotOf(use.role, use.number - 1), 0) << i;
    }
  }
  EXPECT_EQ(backdropSlot, 0);
  EXPECT_EQ(noiseSlot, 4);
  EXPECT_EQ(captionCues[0].slot, 6);
  EXPECT_EQ(captionCues[6].slot, 5);
  EXPECT_EQ(slotOf(roleLateOverlay, 1), 12);
  EXPECT_EQ(slotOf(roleClosing, 5), 20);
  EXPECT_EQ(slotOf(roleSlide, 4), -1);
}

}  // namespace
