// LoadAVI definitions on the real video stream: a clip written by the test is
// opened into its slot, and a missing video ends the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "common/messages.h"
#include "script/script.h"
#include "support.h"
#include "textures/textures.h"
#include "video/video.h"
#include "videofixture.h"

// Each test runs inside a temporary directory of its own, so the relative names in its LoadAVI
// statements resolve there. The script state and textureTable outlive a single test, so both are
// reset first, which is why the first texture defined lands in slot 0. One test goes through
// executeStatement, the other calls defineTexture directly to read its result code.
class VideoDefinition : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previousDir, sizeof previousDir), nullptr);
    std::string dir = makeTempDir("texture-video");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    resetScriptForTests();
    resetTexturesForTests();
  }
  // The working directory belongs to the whole process, so without this later tests would start in
  // this test's directory.
  void TearDown() override { EXPECT_EQ(chdir(previousDir), 0); }
  char previousDir[4096];
};

TEST_F(VideoDefinition, OpensTheClipIntoItsSlot) {
  ClipSpec clip;
  clip.width = 48;
  clip.height = 32;
  clip.pictures = 5;
  ASSERT_TRUE(writeClip("my clip.avi", clip));
  std::string out = captureStdout([] {
    // Must run before the texture statement, whose slot is expected to carry episode 2.
    executeStatement("episode 2", nullptr);
    executeStatement("texture intro = LoadAVI( 'my clip.avi' )", nullptr);
  });
  EXPECT_EQ(out, "");
  const TextureSlot& slot = textureTable.slots[0];
  // An index, not a count: one texture gives 0.
  EXPECT_EQ(textureTable.lastIndex, 0);
  EXPECT_EQ(slot.kind, Video);
  EXPECT_STREQ(slot.name, "intro");
  EXPECT_EQ(slot.episode, 2);
  EXPECT_EQ(slot.width, 48);
  EXPECT_EQ(slot.height, 32);
  // Fatal on null, because the next check dereferences it.
  ASSERT_NE(slot.video, nullptr);
  EXPECT_STREQ(slot.video->path, "my clip.avi");
  EXPECT_NE(slot.pixels, nullptr);
}

TEST_F(VideoDefinition, MissingVideoStopsTheShow) {
  int result = 0;
  LoadProblem problem{};
  // The failure comes back in result and problem, with nothing printed.
  std::string out = captureStdout([&] { result = defineTexture(1, 0, "v = LoadAVI( 'missing.avi' )", &problem); });
  EXPECT_EQ(result, -2);
  EXPECT_EQ(out, "");
  EXPECT_STREQ(problem.line, "Error! Couldn't open file missing.avi");
  EXPECT_STREQ(problem.reason, "No such file or directory");
}
