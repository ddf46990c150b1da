// The player end to end on inputs that are not regular files: a FIFO or a
// device in place of the script, a picture, the video or the music is refused
// at once like a missing file, with a line on standard error saying why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run_player.h"
#include "support.h"

namespace {

const char* banner =
    "Loading Vantor Demo System 0.5\n"
    "Code, music and pictures: the Vantor project\n"
    "\n"
    "Loading...\n";

TEST(PlayerBadInput, FifosAndDevicesAreRefusedAtOnce) {
  struct Case {
    const char* script;   // data/demo.script, or null for a FIFO in its place
    const char* special;  // data/x is made a FIFO ("fifo") or a link to this device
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
  };
  for (const Case& c : cases) {
    std::string dir = makeTempDir("badinput");
    mkdir((dir + "/data").c_str(), 0755);
    std::string special = dir + (c.script ? "/data/x" : "/data/demo.script");
    if (c.script) writeFile(dir + "/data/demo.script", c.script);
    if (std::string(c.special) == "fifo") {
      ASSERT_EQ(mkfifo(special.c_str(), 0644), 0);
    } else {
      ASSERT_EQ(symlink(c.special, special.c_str()), 0);
    }
    // SDL is made to fail (x11 forced, no display), so a run that gets past
    // its script ends with status 1 right there.
    CommandRun run = runPlayer(dir, "env -u DISPLAY SDL_VIDEODRIVER=x11 timeout 20 PLAYER");
    SCOPED_TRACE(std::string(c.script ? c.script : "(FIFO script)") + " with " + c.special);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, std::string(banner) + c.printed);
    std::string err = run.err;
    std::string line = c.err;
    EXPECT_NE(err.find(line), std::string::npos) << err;
  }
}

}  // namespace
