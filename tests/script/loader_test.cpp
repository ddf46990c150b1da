// loadDemoScript: the whole script read from data/demo.script in the working
// directory and executed statement by statement.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "common/messages.h"
#include "script/script.h"
#include "support.h"
#include "textures/textures.h"

// Runs `body` with a fresh temporary directory (holding data/) as the
// working directory, with `script` as data/demo.script unless it is null.
static void inScriptDir(const char* script, const std::function<void()>& body) {
  std::string dir = makeTempDir("script");
  // A failed ASSERT returns from this helper only: the body is skipped and the calling test goes
  // on, so callers need checks of their own that fail when nothing ran.
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
  // Null and "" are different cases: null leaves data/ without a script, "" writes an empty one.
  if (script) {
    ASSERT_TRUE(writeFile(dir + "/data/demo.script", script));
  }
  inDirectory(dir, body);
}

// Settings, the current episode and the texture table are globals, so each test starts by
// resetting them.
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
  // One byte over the limit, the smallest size that has to be refused.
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
    // Filled beforehand so that a read which appended to the string, instead of replacing its
    // contents, would fail the comparison.
    std::string bytes = "left over";
    char why[256] = "";
    EXPECT_EQ(readScript(c.path.c_str(), &bytes, why, sizeof why), c.status) << c.path;
    // The reason is compared only for refused files; the bytes only for the one that is read.
    if (c.status == scriptRead) EXPECT_EQ(bytes, "set scrX = 640;\n");
    else EXPECT_EQ(why, c.why) << c.path;
  }
  alarm(0);
}

// The file a texture statement names, as its definition loads it.
TEST(TextureStatementFile, NamesTheFileAsTheDefinitionLoadsIt) {
  // Quotes are optional and spaces inside them are kept. With the closing quote missing, the name
  // loses its last letter. An empty result means that no file is named: no "=", no parentheses,
  // another statement, or a word that merely begins with "texture".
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

// A PNG whose header declares width x height and whose data is no picture at
// all: only a look at the header can find its size without an error.
static std::string declaredOnlyPng(uint32_t width, uint32_t height) {
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string body = type + data;
    uint32_t crc = (uint32_t)crc32(0, (const unsigned char*)body.data(), (unsigned)body.size());
    auto be = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
    return be((uint32_t)data.size()) + body + be(crc);
  };
  auto be = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
  std::string header = be(width) + be(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", "not a picture") +
         chunk("IEND", "");
}

// The pictures' declared sizes are summed before any is decoded: a show
// beyond the budget is refused with one line naming the largest, a show
// within it goes on to decode (and here meets the broken data).
TEST_F(LoadDemoScript, AShowBeyondTheMemoryBudgetIsRefusedBeforeDecoding) {
  std::string four = "episode 1;\n", captions = "episode 1;\n";
  for (const char* name : {"a", "b", "c", "d"})
    four += std::string("texture ") + name + " = LoadPNG('data/" + name + ".png');\n";
  for (int i = 0; i < 1024; i++) captions += "texture c" + std::to_string(i) + " = LoadPNG('data/cap.png');\n";
  const struct {
    std::string script;
    const char* line;   // the player's line ("" for none)
    const char* reason;
  } cases[] = {
      {four, "",
       "the show needs 8.0 GiB for its 4 pictures and videos (decoded, and the GL copy of each), above its budget of "
       "3.0 GiB; the largest: data/a.png (16384 x 16384, 2.0 GiB), data/b.png (16384 x 16384, 2.0 GiB), data/c.png "
       "(16384 x 16384, 2.0 GiB)"},
      {captions, "",
       "the show needs 4.0 GiB for its 1024 pictures and videos (decoded, and the GL copy of each), above its budget of "
       "3.0 GiB; the largest: data/cap.png (1024 x 512, 4.0 GiB in 1024 slots)"},
      {"episode 1;\ntexture a = LoadPNG('data/a.png');\n", "Error during read_image", nullptr},  // 2 GiB: within
  };
  for (const auto& c : cases) {
    resetScriptForTests();
    resetTexturesForTests();
    int result = 0;
    LoadProblem problem{};
    inScriptDir(c.script.c_str(), [&] {
      for (const char* name : {"a", "b", "c", "d"}) writeFile(std::string("data/") + name + ".png", declaredOnlyPng(16384, 16384));
      writeFile("data/cap.png", declaredOnlyPng(1024, 512));
      captureStdout([&] { result = loadDemoScript(&problem); });
    });
    EXPECT_EQ(result, -1);
    EXPECT_STREQ(problem.line, c.line);
    if (c.reason) {
      EXPECT_STREQ(problem.path, "data/demo.script");
      EXPECT_STREQ(problem.reason, c.reason);
      EXPECT_EQ(textureTable.lastIndex, -1);  // not a slot taken
    }
  }
}
