// What the check, loadcheck and the capture say about scripts that mislead:
// each names the true cause (a ";" inside quotes, a folder as the script, the
// script actually read), says nothing that is not a problem (a double quote
// inside a single-quoted name), says a repeated skip once, and keeps
// FFmpeg's own log lines quiet as the player does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support.h"

namespace {

std::string tool(const char* name) { return "'" + std::string(getenv("VANTOR_BINARY_DIR")) + "/" + name + "'"; }

// A show folder with a picture and a tone as music, its script `script`.
std::string makeShow(const std::string& tag, const std::string& script) {
  std::string dir = makeTempDir(tag);
  mkdir((dir + "/data").c_str(), 0755);
  const uint8_t pixels[4 * 4 * 4] = {255, 0, 0, 255};
  EXPECT_TRUE(writePng(dir + "/data/bare.png", pixels, 4, 4, 4));
  EXPECT_TRUE(writeToneWav(dir + "/data/music.wav", 0.3));
  EXPECT_TRUE(writeFile(dir + "/data/demo.script", script));
  return dir;
}

CommandRun runIn(const std::string& dir, const std::string& command) {
  return runShellIn(dir, "timeout 60 " + command + " OUTPUT", dir);
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST(ScriptMessages, ASemicolonInsideQuotesIsNamedAsTheCause) {
  std::string dir = makeShow("semicolon", "set music = 'data/music.wav';\nepisode 1;\n"
                                          "texture a = LoadPNG('data/a;b.png');\n"
                                          "texture b = LoadPNG('data/bare.png');\n");
  ASSERT_TRUE(writeFile(dir + "/data/a;b.png", readWholeFile(dir + "/data/bare.png")));
  CommandRun check = runIn(dir, tool("vantor-preview") + " --check");
  EXPECT_NE(check.out.find("data/demo.script:3: a `;` inside quotes ends the statement there"), std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("parentheses"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("is not a command"), std::string::npos) << check.out;  // the cut name's rest

  // The player plays it, but not the picture the line names: loadcheck does not call that loading.
  CommandRun load = runIn(dir, tool("vantor-loadcheck"));
  EXPECT_EQ(load.status, 1);
  EXPECT_EQ(load.out.find("show loads"), std::string::npos) << load.out;
  EXPECT_NE(load.err.find("data/demo.script:3: a ';' inside quotes ends the statement there"), std::string::npos)
      << load.err;
}

TEST(ScriptMessages, ADoubleQuoteInsideASingleQuotedMusicNameIsNoProblem) {
  std::string dir = makeShow("doublequote", "set music = 'data/my \"best\" song.wav';\n");
  ASSERT_TRUE(writeFile(dir + "/data/my \"best\" song.wav", readWholeFile(dir + "/data/music.wav")));
  CommandRun check = runIn(dir, tool("vantor-preview") + " --check");
  EXPECT_EQ(check.out.find("double quotes"), std::string::npos) << check.out;

  // Written in double quotes, it is still named.
  writeFile(dir + "/data/demo.script", "set music = \"data/music.wav\";\n");
  check = runIn(dir, tool("vantor-preview") + " --check");
  EXPECT_NE(check.out.find("data/demo.script:1: double quotes are not the script's quotes"), std::string::npos)
      << check.out;
}

TEST(ScriptMessages, TexturesPastTheTableAreSaidOnce) {
  std::string script = "set music = 'data/music.wav';\nepisode 1;\n";
  for (int i = 0; i < 3000; i++) script += "texture t" + std::to_string(i) + " = LoadPNG('data/bare.png');\n";
  std::string dir = makeShow("tablefull", script);
  CommandRun check = runIn(dir, tool("vantor-preview") + " --check");
  EXPECT_EQ(countOf(check.out, "Texture table full"), 1u) << check.out.substr(0, 4000);
  EXPECT_NE(check.out.find("and skips the 1975 texture statements after it alike, the last at line 3002"),
            std::string::npos);
}

TEST(ScriptMessages, TheCaptureRefusesAFolderFifoOrDeviceAsTheScript) {
  std::string dir = makeShow("notascript", "");
  remove((dir + "/data/demo.script").c_str());
  mkdir((dir + "/data/demo.script").c_str(), 0755);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  const struct {
    const char* script;
    const char* said;
  } cases[] = {
      {"", "vantor-capture: data/demo.script: not a regular file (a directory)"},
      {" --script fifo", "vantor-capture: fifo: not a regular file (a FIFO)"},
      {" --script /dev/null", "vantor-capture: /dev/null: not a regular file (a device)"},
  };
  for (const auto& c : cases) {
    CommandRun run = runIn(dir, tool("vantor-capture") + " --at 1000 --out still.png" + c.script);
    EXPECT_EQ(run.status, 2) << c.script;
    EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << run.err;
    EXPECT_EQ(access((dir + "/still.png").c_str(), F_OK), -1) << c.script;
  }
}

TEST(ScriptMessages, LoadcheckKeepsFfmpegQuietAsThePlayerDoes) {
  std::string dir = makeShow("quiet", "set music = 'data/music.wav';\nepisode 1;\ntexture v = LoadAVI('data/cut.mp4');\n");
  // An MP4 cut before its index: FFmpeg's demuxer would log "moov atom not found".
  std::string mp4 = std::string("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24) + std::string("\0\0\0\x08" "free", 8);
  ASSERT_TRUE(writeFile(dir + "/data/cut.mp4", mp4 + std::string("\0\0\x10\0mdat", 8) + std::string(600, 'x')));
  CommandRun load = runIn(dir, tool("vantor-loadcheck"));
  EXPECT_EQ(load.status, 255);
  EXPECT_EQ(load.err.find("@ 0x"), std::string::npos) << load.err;
  EXPECT_EQ(countOf(load.err, "\n"), 1u) << load.err;
  EXPECT_EQ(load.err.rfind("vantor: data/cut.mp4: ", 0), 0u) << load.err;
}

TEST(ScriptMessages, AMalformedSetNamesTheScriptActuallyRead) {
  std::string dir = makeShow("otherscript", "");
  ASSERT_TRUE(writeFile(dir + "/other.script", "set scrX 800;\n"));
  CommandRun run = runIn(dir, tool("vantor-capture") + " --at 1000 --out still.png --script other.script");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "Error in demo.script at line: set scrX 800\n");
  EXPECT_EQ(run.err, "vantor-capture: other.script: a set statement needs \"NAME = VALUE\": set scrX 800\n");
}

}  // namespace
