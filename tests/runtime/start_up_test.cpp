// Start-up of the whole program in this process, with the audio library made
// to report a version older than the player accepts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/audio.h"
#include "runtime/runtime.h"
#include "soundlib/soundlib.h"
#include "support.h"

TEST(StartUp, AnAudioLibraryThatIsTooOldEndsStartUpWithStatusOne) {
  std::string dir = makeTempDir("oldaudio");
  ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
  ASSERT_TRUE(writeFile(dir + "/data/demo.script", "set scrX = 640;\nset scrY = 480;\n"));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  sndSetReportedVersionForTests(0x0004030F);
  int status = 0;
  std::string out = captureStdout([&] { status = demoMain(); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out,
            "Loading Vantor Demo System 0.5\n"
            "Code, music and pictures: the Vantor project\n"
            "\n"
            "Loading...\n"
            "Error!  You are using an old version of FMOD 0004030f.  This program requires 00040310\n");
}
