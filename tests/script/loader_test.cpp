// loadDemoScript: the whole script read from data/demo.script in the working
// directory and executed statement by statement.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/messages.h"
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
  inScriptDir(script, [&] { out = captureStdout([&] { result = loadDemoScript(nullptr); }); });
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
  inScriptDir(nullptr, [&] { out = captureStdout([&] { result = loadDemoScript(nullptr); }); });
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
      out = captureStdout([] { loadDemoScript(nullptr); });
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
    out = captureStdout([] { loadDemoScript(nullptr); });
  });
  EXPECT_EQ(out, "Can't read data/demo.script, running on the built-in settings\n");
  EXPECT_EQ(demoSettings.scrX, 800);
}

TEST_F(LoadDemoScript, EmptyScriptDoesNothing) {
  std::string out;
  inScriptDir("", [&] { out = captureStdout([] { loadDemoScript(nullptr); }); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(demoSettings.scrX, 800);
}

TEST_F(LoadDemoScript, MalformedSetStopsTheScriptThere) {
  int result = 0;
  std::string out;
  LoadProblem problem{};
  inScriptDir("set scrX = 640;\nset scrY 480;\nset scrX = 320;", [&] {
    out = captureStdout([&] { result = loadDemoScript(&problem); });
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "");  // the program says it
  EXPECT_STREQ(problem.line, "Error in demo.script at line: set scrY 480");
  EXPECT_EQ(demoSettings.scrX, 640);
}

// readScript, which every reader of a script goes through: the bytes of a
// regular file, and for anything else its status with the system's reason.
TEST(ReadScript, GivesTheBytesOrTheReason) {
  std::string dir = makeTempDir("read-script");
  ASSERT_TRUE(writeFile(dir + "/ok.script", "set scrX = 640;\n"));
  ASSERT_TRUE(writeFile(dir + "/huge.script", "set scrX = 640;\n"));
  ASSERT_EQ(truncate((dir + "/huge.script").c_str(), maxScriptBytes + 1), 0);  // sparse: costs no disk
  ASSERT_EQ(mkfifo((dir + "/fifo.script").c_str(), 0644), 0);
  struct Case {
    std::string path;
    ScriptReadStatus status;
    std::string why;
  } cases[] = {
      {dir + "/ok.script", scriptRead, ""},
      {dir + "/none.script", scriptCannotOpen, "No such file or directory"},
      {dir + "/fifo.script", scriptCannotOpen, "not a regular file (a FIFO)"},
      {dir, scriptCannotOpen, "not a regular file (a directory)"},
      {dir + "/huge.script", scriptTooLarge,
       "too large: " + std::to_string(maxScriptBytes + 1) + " bytes (at most " + std::to_string(maxScriptBytes) + ")"},
  };
  alarm(20);  // waiting on the FIFO would hang here
  for (const Case& c : cases) {
    std::string bytes = "left over";
    char why[256] = "";
    EXPECT_EQ(readScript(c.path.c_str(), &bytes, why, sizeof why), c.status) << c.path;
    if (c.status == scriptRead) EXPECT_EQ(bytes, "set scrX = 640;\n");
    else EXPECT_EQ(why, c.why) << c.path;
  }
  alarm(0);
}

// The file a texture statement names, as its definition loads it.
TEST(TextureStatementFile, NamesTheFileAsTheDefinitionLoadsIt) {
  const char* cases[][2] = {
      {"texture a = LoadPNG( 'data/a.png' )", "data/a.png"},
      {"texture a = LoadAVI( data/b.avi )", "data/b.avi"},
      {"texture a = LoadPNG( 'my pic.png' )", "my pic.png"},
      {"texture a = LoadPNG( 'x.png' ) texture b = LoadPNG( 'y.png' )", "x.png"},  // a missing ";": the first
      {"texture a = LoadPNG( 'data/slide1.png)", "data/slide1.pn"},               // an unterminated quote
      {"texture a LoadPNG( 'a.png' )", ""},
      {"texture a = LoadPNG", ""},
      {"set music = 'data/music.mp3'", ""},
      {"textures a = LoadPNG( 'a.png' )", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(textureStatementFile(c[0]), c[1]) << c[0];
}
