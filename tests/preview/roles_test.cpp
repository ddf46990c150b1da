// The roles table the check prints, made from the timeline's slot roles: the
// texts a show maker reads, for every slot of the show and beyond it.
#include <gtest/gtest.h>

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
