// The statement interpreter: statement in, settings and exact output out.
#include <gtest/gtest.h>

#include <string>

#include "common/messages.h"
#include "script/script.h"
#include "support.h"
#include "textures/textures.h"

// Passes single statements to executeStatement and checks the exact output, the settings, the
// episode and the texture slots they leave. All of that is global state which SetUp resets, so
// statements within a test build on each other, and the table test resets before each row. Most
// mistakes only print a message and return 0; a malformed "set" returns -1, prints nothing and
// reports through LoadProblem. The tests at the end pin down the string and number helpers.
class Statements : public testing::Test {
 protected:
  void SetUp() override {
    resetScriptForTests();
    resetTexturesForTests();
  }
};

// The expected values include the settings a statement should not touch, so each row also proves
// that nothing else changed.
struct StatementCase {
  const char* text;
  std::string output;
  int32_t scrX, scrY;
  std::string music;
  int32_t episode;
};

TEST_F(Statements, ChangeSettingsAndPrintTheirMessages) {
  const std::string d = "data/music.mp3";
  // Numbers wrap to 32 bits before they are judged: 4294967296 becomes 0 and passes, while
  // 4294967295 becomes -1 and is refused. A refused number is stored all the same, so scrX ends as
  // -1 or INT32_MIN. A closing quote is dropped only as the last character, which is why a blank
  // after it keeps both in the music path.
  const StatementCase cases[] = {
      {"set scrX = 1024", "", 1024, 600, d, 0},
      {"set scrY = 768", "", 800, 768, d, 0},
      {"set scrX = 0800", "", 800, 600, d, 0},
      {"set scrX = ", "", 0, 600, d, 0},
      {"set scrX = 4294967296", "", 0, 600, d, 0},
      {"set scrX = 4294967295", "Error: scrX should be integer!", -1, 600, d, 0},
      {"set scrX = 2147483648", "Error: scrX should be integer!", INT32_MIN, 600, d, 0},
      {"set scrX = 800 ", "Error: scrX should be integer!", -1, 600, d, 0},
      {"set scrX = -5", "Error: scrX should be integer!", -1, 600, d, 0},
      {"set scrY = '800'", "Error: scrY should be integer!", 800, -1, d, 0},
      {"set music = 'data/x.mp3'", "", 800, 600, "data/x.mp3", 0},
      {"set music = data/x.mp3", "", 800, 600, "data/x.mp3", 0},
      {"set music = 'data/x.mp3' ", "", 800, 600, "data/x.mp3' ", 0},
      {"set music = 'my song.mp3'", "", 800, 600, "my song.mp3", 0},
      {"set music = ''", "", 800, 600, "", 0},
      {"set music = '", "", 800, 600, "", 0},
      {"set music = ", "", 800, 600, "", 0},
      {"set music = a = b", "", 800, 600, "a = b", 0},
      {"set fps = 60", "Unknown variable name: fps\n", 800, 600, d, 0},
      {"set SCRX = 1", "Unknown variable name: SCRX\n", 800, 600, d, 0},
      {"episode 2", "", 800, 600, d, 2},
      {"episode two", "", 800, 600, d, -1},
      {"episode", "", 800, 600, d, 0},
      {"episode 3 ", "", 800, 600, d, -1},
      {"script", "", 800, 600, d, 0},
      {"script whatever = follows", "", 800, 600, d, 0},
      {"Script", "Unknown command in demo.script: Script\n", 800, 600, d, 0},
      {" = b", "Unknown command in demo.script: \n", 800, 600, d, 0},
      {"", "Unknown command in demo.script: \n", 800, 600, d, 0},
      {"texture", "Error: texture definition outside of episode!\nepisode 0\n", 800, 600, d, 0},
  };
  for (const StatementCase& c : cases) {
    resetScriptForTests();
    // Null will do for the problem because no row is fatal; even unknown commands return 0.
    std::string out = captureStdout([&] { EXPECT_EQ(executeStatement(c.text, nullptr), 0); });
    SCOPED_TRACE(std::string("statement: [") + c.text + "]");
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(demoSettings.scrX, c.scrX);
    EXPECT_EQ(demoSettings.scrY, c.scrY);
    EXPECT_EQ(std::string(demoSettings.music), c.music);
    EXPECT_EQ(demoSettings.bitsPerPixel, 32);
    EXPECT_EQ(currentEpisode, c.episode);
  }
}

TEST_F(Statements, MessagesWithoutLineEndRunIntoTheNextOutput) {
  std::string out = captureStdout([] {
    executeStatement("set scrX = x", nullptr);
    executeStatement("set scrY = y", nullptr);
    executeStatement("set fps = 1", nullptr);
  });
  // The integer message has no line end, so the second follows directly on the first. Adding one
  // would change the expected output of the table above too.
  EXPECT_EQ(out, "Error: scrX should be integer!Error: scrY should be integer!"
                 "Unknown variable name: fps\n");
}

TEST_F(Statements, TheLaterSettingWins) {
  executeStatement("set scrX = 1024", nullptr);
  executeStatement("set scrX = 640", nullptr);
  executeStatement("set music = 'a.mp3'", nullptr);
  executeStatement("set music = 'b.mp3'", nullptr);
  EXPECT_EQ(demoSettings.scrX, 640);
  EXPECT_STREQ(demoSettings.music, "b.mp3");
}

TEST_F(Statements, MalformedSetStopsTheShow) {
  // The name must be followed by exactly " = ", one blank on each side. "set scrX =" therefore
  // fails, while "set scrX = " in the table above is accepted and gives 0.
  for (const char* text : {"set scrX 800", "set", "set scrX", "set scrX =800", "set scrX  = 1",
                           "set scrX =", "set scrX - 1"}) {
    // Starts at 0 so that the -1 can only come from the call.
    int result = 0;
    LoadProblem problem{};
    std::string out = captureStdout([&] { result = executeStatement(text, &problem); });
    EXPECT_EQ(result, -1) << text;
    EXPECT_EQ(out, "");
    EXPECT_EQ(problem.line, std::string("Error in demo.script at line: ") + text);
  }
}

// Found by fuzzing: a fatal "set" left its command word behind, and every
// "set music" after the first lost the earlier value.
TEST_F(Statements, FatalAndRepeatedStatementsLeaveNoMemoryBehind) {
  // Each turn runs one fatal "set" and replaces the music path twice, covering both ways to lose a
  // string.
  auto runRound = [] {
    captureStdout([] {
      for (int i = 0; i < 100; i++) {
        executeStatement("set scrX 800", nullptr);
        executeStatement("set music = 'a.mp3'", nullptr);
        executeStatement("set music = 'b.mp3'", nullptr);
      }
    });
  };
  runRound();  // the first round sets up what the test machinery keeps for good
  size_t before = heapBytesInUse();
  for (int round = 0; round < 10; round++) runRound();
  // Ten rounds make 1000 turns, so a loss of even 5 bytes a turn would come to 5000 and exceed the
  // allowance of 4096, which leaves room for unrelated small changes.
  EXPECT_LT(heapBytesInUse(), before + 4096);
  EXPECT_STREQ(demoSettings.music, "b.mp3");
}

TEST_F(Statements, TexturesOutsideAnEpisodeAreRefused) {
  std::string out = captureStdout([] {
    executeStatement("texture a = LoadPNG( 'a.png' )", nullptr);
    // The trailing blank makes the number unreadable, so the episode becomes -1 and the next
    // texture is refused as well.
    executeStatement("episode 1 ", nullptr);
    executeStatement("texture a = LoadPNG( 'a.png' )", nullptr);
  });
  EXPECT_EQ(out,
            "Error: texture definition outside of episode!\nepisode 0\n"
            "Error: texture definition outside of episode!\nepisode -1\n");
  // Outside an episode the refusal comes before a slot is taken, unlike in the next test.
  EXPECT_EQ(textureTable.lastIndex, -1);
}

TEST_F(Statements, TexturesTakeSlotsEvenWhenRefused) {
  std::string out = captureStdout([] {
    // Inside an episode a definition takes its slot before it is parsed, so three bad ones fill
    // slots 0 to 2. The missing "=" is refused silently; the missing bracket and the unknown
    // function print one line each.
    executeStatement("episode 1", nullptr);
    executeStatement("texture a LoadPNG( 'a.png' )", nullptr);
    executeStatement("texture b = LoadPNG 'b.png'", nullptr);
    executeStatement("texture c = Load( 'c.png' )", nullptr);
  });
  EXPECT_EQ(out, "Error in texture definition!\nInvalid procedure init function!\n");
  EXPECT_EQ(textureTable.lastIndex, 2);
  // A refused definition leaves its slot without a name, so code that walks the table must expect
  // null there.
  EXPECT_EQ(textureTable.slots[2].name, nullptr);
}

TEST(Helpers, StringsEqual) {
  EXPECT_EQ(stringsEqual("set", "set"), 1);
  EXPECT_EQ(stringsEqual("", ""), 1);
  EXPECT_EQ(stringsEqual("set", "sets"), 0);
  EXPECT_EQ(stringsEqual("sets", "set"), 0);
  EXPECT_EQ(stringsEqual("Set", "set"), 0);
  // Only the first 4096 positions are examined, and the end of the string must be among them. With
  // 4095 characters the terminator is the last one looked at; with 4096 it is never reached, so
  // the string does not even equal itself.
  std::string a(4095, 'a');
  EXPECT_EQ(stringsEqual(a.c_str(), a.c_str()), 1);
  std::string b(4096, 'a');
  EXPECT_EQ(stringsEqual(b.c_str(), (b + "x").c_str()), 0);  // past the positions examined
  EXPECT_EQ(stringsEqual(b.c_str(), b.c_str()), 0);
}

TEST(Helpers, ParseDecimal) {
  // Empty text gives 0 and any character that is not a digit gives -1, signs and blanks included.
  // Larger numbers wrap modulo 2^32: 99999999999 - 23 * 4294967296 = 1215752191. A caller that
  // tests for a negative result therefore catches bad text and some overflows, but not those that
  // wrap to a positive number.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"", 0},           {"0", 0},           {"007", 7},         {"2147483647", 2147483647},
               {"2147483648", INT32_MIN}, {"4294967296", 0}, {"4294967297", 1}, {"99999999999", 1215752191},
               {"-5", -1},        {"+5", -1},         {" 5", -1},         {"5 ", -1},
               {"12a", -1},       {"'8'", -1}};
  for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
}
