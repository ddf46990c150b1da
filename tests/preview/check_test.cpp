// vantor-preview --check: the default content is clean; each broken script
// has its problem named on its line; bad options exit 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "capture_fixture.h"
#include "support.h"

namespace {

std::string sourceDir() {
  const char* dir = getenv("VANTOR_SOURCE_DIR");
  return dir ? dir : ".";
}

// Fixture files the broken scripts name: small pictures of each kind, a
// short video and a short tone.
const std::string& fixtureDir() {
  static std::string dir = [] {
    std::string d = makeTempDir("preview-check");
    if (!makeFixtureShow(d)) ADD_FAILURE() << "fixture show not written in " << d;
    std::vector<uint8_t> pale(256 * 256 * 4, 230), rgb(256 * 256 * 3, 0), odd(300 * 200 * 4, 0);
    for (size_t i = 3; i < odd.size(); i += 4) odd[i] = 255;
    EXPECT_TRUE(writePng(d + "/pale.png", pale.data(), 256, 256, 4));
    EXPECT_TRUE(writePng(d + "/rgb.png", rgb.data(), 256, 256, 3));
    EXPECT_TRUE(writePng(d + "/odd.png", odd.data(), 300, 200, 4));
    EXPECT_TRUE(writeFile(d + "/text.txt", "not a picture, a video or music\n"));
    return d;
  }();
  return dir;
}

// The default show's script, one statement a line (line n of the text is
// lines[n - 1]), with the fixture's short music and video, which are quick
// to look at (each a problem of its own).
std::vector<std::string> defaultLines() {
  const std::string f = fixtureDir();
  std::vector<std::string> lines = {"set scrX = 800;", "set scrY = 600;", "set music = '" + f + "/data/music.wav';",
                                    "episode 1;", "texture video = LoadAVI('" + f + "/data/video.avi');"};
  for (int i = 1; i <= 3; i++) lines.push_back("texture s = LoadPNG('data/slide" + std::to_string(i) + ".png');");
  lines.push_back("texture noise = LoadPNG('data/noise.png');");
  lines.push_back("texture c = LoadPNG('data/caption7.png');");
  for (int i = 1; i <= 6; i++) lines.push_back("texture c = LoadPNG('data/caption" + std::to_string(i) + ".png');");
  for (int i = 1; i <= 4; i++) lines.push_back("texture o = LoadPNG('data/overlay" + std::to_string(i) + ".png');");
  for (int i = 1; i <= 5; i++) lines.push_back("texture c = LoadPNG('data/credits" + std::to_string(i) + ".png');");
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Runs the check in the source tree (where the default content lives).
CommandRun runCheck(const std::string& args) {
  static int n = 0;
  std::string logDir = makeTempDir("preview-check-run" + std::to_string(n++));
  return runShellIn(sourceDir(), std::string(VANTOR_PREVIEW) + " --check " + args + " OUTPUT", logDir);
}

TEST(PreviewCheck, DefaultContentIsCleanWithItsTableOfRoles) {
  CommandRun run = runCheck("");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("No problems found."), std::string::npos) << run.out;
  // The table names each slot's line, role and file.
  EXPECT_NE(run.out.find("   15     0  video backdrop"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("data/caption4.png"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("closing 5"), std::string::npos) << run.out;
}

TEST(PreviewCheck, EachProblemOfABrokenScriptIsNamedOnItsLine) {
  const std::string f = fixtureDir();
  struct Case {
    int line;              // 1-based line to replace; 0 appends (nothing when empty); -N drops lines N and after
    std::string statement;
    std::string expected;  // "script:LINE: ..." text, LINE 0 for problems of no line
    int expectedLine;
  } cases[] = {
      {-25, "", "only 20 of the show's 21 textures: slot 20 (closing 5", 0},
      {0, "texture extra = LoadPNG('data/slide1.png');", "beyond the show's 21 roles", 26},
      {5, "texture video = LoadPNG('data/slide1.png');", "is a picture; the backdrop then stands still", 5},
      {0, "", "pictures and stands still from", 5},
      {5, "texture video = LoadAVI('" + f + "/text.txt');", "the player stops here", 5},
      {6, "texture s = LoadPNG('data/caption1.png');", "slides are drawn on a square", 6},
      {7, "texture s = LoadPNG('" + f + "/odd.png');", "power-of-two", 7},
      {8, "texture s = LoadPNG('" + f + "/rgb.png');", "is 8-bit RGB, not 8-bit RGBA", 8},
      {12, "texture c = LoadPNG('" + f + "/pale.png');", "over the warm ground at a third of opacity", 12},
      {13, "texture c = LoadPNG('no/such.png');", "the player stops here with an error: \"Can't open PNG file", 13},
      {0, "", "less than the show's 174 s", 3},
      {3, "set music = '" + f + "/text.txt';", "cannot be played", 3},
      {2, "set speed = 3;", "the variables are scrX, scrY and music", 2},
      {0, "bogus 3;", "the commands are set, episode, texture and script", 26},
      {4, "script;", "put 'episode 1;' before it", 5},
      {9, "texture noise = LoadBMP('data/noise.png');", "the functions are LoadPNG and LoadAVI", 9},
      {9, "texture noise = LoadBMP('data/noise.png');", "slot 4 (noise) stays empty", 9},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = defaultLines();
    if (c.line > 0) lines[c.line - 1] = c.statement;
    if (c.line == 0 && !c.statement.empty()) lines.push_back(c.statement);
    if (c.line < 0) lines.resize(-c.line - 1);
    std::string script = makeTempDir("preview-script") + "/broken.script";
    ASSERT_TRUE(writeFile(script, joinLines(lines)));
    CommandRun run = runCheck("--script '" + script + "'");
    EXPECT_EQ(run.status, 1) << c.statement << "\n" << run.out;
    std::string where = c.expectedLine ? script + ":" + std::to_string(c.expectedLine) + ": " : script + ": ";
    size_t at = run.out.find(where);
    bool found = false;
    for (; at != std::string::npos && !found; at = run.out.find(where, at + 1)) {
      size_t end = run.out.find('\n', at);
      found = run.out.substr(at, end - at).find(c.expected) != std::string::npos;
    }
    EXPECT_TRUE(found) << "no \"" << c.expected << "\" on line " << c.expectedLine << " for " << c.statement << "\n"
                       << run.out;
  }
}

TEST(PreviewCheck, AScriptThatCannotBeReadIsAProblem) {
  CommandRun run = runCheck("--script /no/such.script");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("/no/such.script: cannot open it"), std::string::npos) << run.out;
  run = runCheck("--script /dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("not a regular file"), std::string::npos) << run.out;
}

TEST(PreviewOptions, BadOptionsExitTwoWithAMessage) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--bogus", "unknown option '--bogus'"},
      {"--paused", "--check takes only --script"},
      {"--script", "--script needs a value"},
  };
  for (const Case& c : cases) {
    CommandRun run = runCheck(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
  std::string logDir = makeTempDir("preview-options");
  for (const char* args : {"--start 1:75", "--start -5", "--size 0x10", "--loop 10s-5s", "--loop 5s"}) {
    CommandRun run = runShellIn(sourceDir(), std::string(VANTOR_PREVIEW) + " " + args + " OUTPUT", logDir);
    EXPECT_EQ(run.status, 2) << args;
  }
}

TEST(PreviewOptions, HelpAndVersion) {
  std::string logDir = makeTempDir("preview-help");
  CommandRun run = runShellIn(sourceDir(), std::string(VANTOR_PREVIEW) + " --help OUTPUT", logDir);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("--loop A-B"), std::string::npos);
  run = runShellIn(sourceDir(), std::string(VANTOR_PREVIEW) + " --version OUTPUT", logDir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("vantor-preview ", 0), 0u) << run.out;
}

}  // namespace
