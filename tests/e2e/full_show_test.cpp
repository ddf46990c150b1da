// The whole default show, in the source tree with the generated content: it
// plays to its end by itself (about three minutes) and exits 0.
#include <gtest/gtest.h>

#include "run_player.h"
#include "support.h"

TEST(FullShow, PlaysToItsEndAndExitsZero) {
  std::string dir = getenv("VANTOR_SOURCE_DIR");
  std::string logs = makeTempDir("fullshow");
  // No audio driver is forced: without a sound device the player falls back
  // to a silent output paced in real time.
  CommandRun run = runPlayer(dir, "timeout 300 PLAYER", logs);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Loading Vantor Demo System 0.5\n", 0), 0u) << run.out;
  const std::string ending = "Running...\nDemo finished..\n\n";
  ASSERT_GE(run.out.size(), ending.size());
  EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending) << run.out;
}
