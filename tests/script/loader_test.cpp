// loadDemoScript: the whole script read from data/demo.script in the working
// directory and executed statement by statement.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "script/script.h"
#include "support.h"
#include "textures/textures.h"

// Runs `body` with a fresh temporary directory (holding data/) as the
// working directory, with `script` as data/demo.script unless it is null.
static void inScriptDir(const char* script, const std::function<void()>& body) {
  std::string dir = makeTempDir("script");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
  if (script) {
    ASSERT_TRUE(writeFile(dir + "/data/demo.script", script));
  }
  inDirectory(dir, body);
}

class LoadDemoScript : public testing::Test {
 protected:
  void SetUp() override {
    resetScriptForTests();
    resetTexturesForTests();
  }
};

TEST_F(LoadDemoScript, ExecutesTheStatementsInFileOrder) {
  const char* script =
      "# Vantor demo script\r\n"
      "script;\r\n"
      "set scrX = 1024;   set scrY=768;  # the screen\r\n"
      "set music = 'data/my song.mp3';\r\n"
      "texture early = LoadPNG('data/a.png');\r\n"
      "episode 1;\n"
      "texture odd LoadPNG('data/a.png');\n"
      "set fps = 60;\n"
      "set scrX = 800 # a comment before the ';'\n"
      ";\n"
      "set scrY = 720\n";  // no ";": never executed
  int result = -2;
  std::string out;
  inScriptDir(script, [&] { out = captureStdout([&] { result = loadDemoScript(); }); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out,
            "Error: texture definition outside of episode!\nepisode 0\n"
            "Unknown variable name: fps\n"
            "Error: scrX should be integer!");
  EXPECT_EQ(demoSettings.scrX, -1);
  EXPECT_EQ(demoSettings.scrY, 768);
  EXPECT_STREQ(demoSettings.music, "data/my song.mp3");
  EXPECT_EQ(currentEpisode, 1);
  EXPECT_EQ(textureTable.lastIndex, 0);  // the refused definition still took slot 0
}

TEST_F(LoadDemoScript, MissingScriptLeavesTheBuiltInSettings) {
  int result = -2;
  std::string out;
  inScriptDir(nullptr, [&] { out = captureStdout([&] { result = loadDemoScript(); }); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "Can't open data/demo.script, running on the built-in settings\n");
  EXPECT_EQ(demoSettings.scrX, 800);
  EXPECT_EQ(demoSettings.scrY, 600);
  EXPECT_EQ(demoSettings.bitsPerPixel, 32);
  EXPECT_STREQ(demoSettings.music, "data/music.mp3");
  EXPECT_EQ(textureTable.lastIndex, -1);
}

TEST_F(LoadDemoScript, FifoOrDeviceInPlaceOfTheScriptIsRefusedLikeAMissingOne) {
  const char* targets[] = {"fifo", "/dev/zero", "/dev/null", "."};
  alarm(20);  // waiting on the FIFO would hang here
  for (const char* target : targets) {
    resetScriptForTests();
    std::string out;
    inScriptDir(nullptr, [&] {
      if (std::string(target) == "fifo") {
        ASSERT_EQ(mkfifo("data/demo.script", 0644), 0);
      } else {
        ASSERT_EQ(symlink(target, "data/demo.script"), 0);
      }
      out = captureStdout([] { loadDemoScript(); });
    });
    EXPECT_EQ(out, "Can't open data/demo.script, running on the built-in settings\n") << target;
    EXPECT_EQ(demoSettings.scrX, 800) << target;
  }
  alarm(0);
}

TEST_F(LoadDemoScript, HugeScriptIsRefusedBeforeItIsRead) {
  std::string out;
  inScriptDir("set scrX = 640;\n", [&] {
    ASSERT_EQ(truncate("data/demo.script", 3ll << 30), 0);  // 3 GiB, sparse: costs no disk
    out = captureStdout([] { loadDemoScript(); });
  });
  EXPECT_EQ(out, "Can't read data/demo.script, running on the built-in settings\n");
  EXPECT_EQ(demoSettings.scrX, 800);
}

TEST_F(LoadDemoScript, EmptyScriptDoesNothing) {
  std::string out;
  inScriptDir("", [&] { out = captureStdout([] { loadDemoScript(); }); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(demoSettings.scrX, 800);
}

TEST_F(LoadDemoScript, MalformedSetEndsTheProgramMidScript) {
  int status = 0;
  std::string out;
  inScriptDir("set scrX = 640;\nset scrY 480;\nset scrX = 320;", [&] {
    out = captureStdout([&] { status = fatalStatusOf([] { loadDemoScript(); }); });
  });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out, "Error in demo.script at line: set scrY 480\n");
  EXPECT_EQ(demoSettings.scrX, 640);
}
