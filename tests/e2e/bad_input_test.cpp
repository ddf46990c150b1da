// The player end to end on inputs that are not regular files: a FIFO or a
// device in place of the script, a picture, the video or the music is refused
// at once like a missing file, with one line on standard error saying why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run_player.h"
#include "support.h"

namespace {

TEST(PlayerBadInput, FifosAndDevicesAreRefusedAtOnce) {
  struct Case {
    const char* script;   // data/demo.script, or null for a FIFO in its place
    const char* special;  // data/x is made a FIFO ("fifo"), a link to this device, or holds this text
    int status;
    const char* printed;  // after the banner
    const char* err;      // the last line on standard error
  };
  const Case cases[] = {
      {nullptr, "fifo", 1, "Can't open data/demo.script, running on the built-in settings\n",
       "vantor: data/demo.script: not a regular file (a FIFO)\n"},
      {"episode 1;\ntexture a = LoadPNG('data/x');\n", "fifo", 255, "Can't open PNG file: data/x\n",
       "vantor: data/x: not a regular file (a FIFO)\n"},
      {"episode 1;\ntexture a = LoadPNG('data/x');\n", "/dev/zero", 255,
       "Can't open PNG file: data/x\n", "vantor: data/x: not a regular file (a device)\n"},
      {"episode 1;\ntexture v = LoadAVI('data/x');\n", "fifo", 255,
       "Error! Couldn't open file data/x\n", "vantor: data/x: not a regular file (a FIFO)\n"},
      {"episode 1;\ntexture v = LoadAVI('data/x');\n", "/dev/urandom", 255,
       "Error! Couldn't open file data/x\n", "vantor: data/x: not a regular file (a device)\n"},
      {"episode 1;\ntexture v = LoadAVI('data/x');\n", "notes, not a video", 255,
       "Error! Couldn't open file data/x\n", "vantor: data/x: Invalid data found when processing input\n"},
  };
  for (const Case& c : cases) {
    std::string dir = makeTempDir("badinput");
    mkdir((dir + "/data").c_str(), 0755);
    std::string special = dir + (c.script ? "/data/x" : "/data/demo.script");
    if (c.script) writeFile(dir + "/data/demo.script", c.script);
    if (std::string(c.special) == "fifo") {
      ASSERT_EQ(mkfifo(special.c_str(), 0644), 0);
    } else if (c.special[0] != '/') {
      writeFile(special, c.special);
    } else {
      ASSERT_EQ(symlink(c.special, special.c_str()), 0);
    }
    // SDL is made to fail (x11 forced, no display), so a run that gets past
    // its script ends with status 1 right there.
    CommandRun run = runPlayer(dir, "env -u DISPLAY SDL_VIDEODRIVER=x11 timeout 20 PLAYER");
    SCOPED_TRACE(std::string(c.script ? c.script : "(FIFO script)") + " with " + c.special);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, std::string(playerBanner) + c.printed);
    // One line: FFmpeg and the rest say nothing of their own (a run that goes
    // on to SDL adds SDL's failure after it).
    if (c.status == 255) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    }
  }
}

}  // namespace
