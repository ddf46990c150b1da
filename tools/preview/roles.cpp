// The show's roles by slot, as a show maker reads them, and what the show
// draws in a role whose slot stays empty (its quad without a picture).
#include "preview.h"

struct RoleText {
  const char* name;
  const char* whenEmpty;
};

static const RoleText roles[showRoleCount] = {
    {"video backdrop", "a plain orange screen from 0:28 to 1:25 and 1:50 to 2:36"},
    {"slide 1 (0:03)", "a plain grey square fading in and out at 0:03"},
    {"slide 2 (0:11.5)", "a plain grey square fading in and out at 0:11.5"},
    {"slide 3 (0:20)", "a plain grey square fading in and out at 0:20"},
    {"noise", "a plain white screen over everything from 0:30 to the end"},
    {"caption 7 (1:44)", "a white veil over the flythrough at 1:44"},
    {"caption 1 (1:26)", "a white veil over the flythrough at 1:26"},
    {"caption 2 (1:29)", "a white veil over the flythrough at 1:29"},
    {"caption 3 (1:32)", "a white veil over the flythrough at 1:32"},
    {"caption 4 (1:35)", "a white veil over the flythrough at 1:35"},
    {"caption 5 (1:38)", "a white veil over the flythrough at 1:38"},
    {"caption 6 (1:41)", "a white veil over the flythrough at 1:41"},
    {"overlay 1 (2:17)", "a plain orange screen for a second at 2:17"},
    {"overlay 2 (2:20)", "a plain orange screen for a second at 2:20"},
    {"overlay 3 (2:23)", "a plain orange screen for a second at 2:23"},
    {"overlay 4 (2:26)", "a plain orange screen for a second at 2:26"},
    {"closing 1 (2:41.5)", "a flickering white screen at 2:41.5"},
    {"closing 2 (2:42.8)", "a flickering white screen at 2:42.8"},
    {"closing 3 (2:44.4)", "a flickering white screen at 2:44.4"},
    {"closing 4 (2:46)", "a flickering white screen at 2:46"},
    {"closing 5 (2:47.3)", "a flickering white screen from 2:47.3 to the end"},
};

const char* slotRoleName(int32_t slot) {
  return slot >= 0 && slot < showRoleCount ? roles[slot].name : "not used by the show";
}

const char* emptyRoleEffect(int32_t slot) {
  return slot >= 0 && slot < showRoleCount ? roles[slot].whenEmpty : "nothing";
}
