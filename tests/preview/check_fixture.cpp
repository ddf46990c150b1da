/*
 * Builds on disk the inputs the content check's tests run on, and hands back their paths. The two
 * shared folders are each made on first use and kept for the rest of the process, so tests must
 * treat them as read-only. Broken scripts come from two sources: a short list of lines a test
 * edits and joins itself, or the copied default script with one line swapped, written to a new
 * file per call.
 */
#include "check_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "capture_fixture.h"
#include "support.h"

std::string sourceDir() {
  const char* dir = getenv("VANTOR_SOURCE_DIR");
  return dir ? dir : ".";
}

const std::string& shortMediaDir() {
  // The lambda runs once, on the first call; later calls return the same string. A failed write is
  // recorded against whichever test called first.
  static std::string dir = [] {
    std::string d = makeTempDir("preview-check");
    if (!makeFixtureShow(d)) ADD_FAILURE() << "fixture show not written in " << d;
    std::vector<uint8_t> pale(256 * 256 * 4, 230), rgb(256 * 256 * 3, 0), odd(300 * 200 * 4, 0);
    // Every fourth byte from 3 is alpha, so this picture is opaque black, not clear.
    for (size_t i = 3; i < odd.size(); i += 4) odd[i] = 255;
    EXPECT_TRUE(writePng(d + "/pale.png", pale.data(), 256, 256, 4));
    EXPECT_TRUE(writePng(d + "/rgb.png", rgb.data(), 256, 256, 3));
    EXPECT_TRUE(writePng(d + "/odd.png", odd.data(), 300, 200, 4));
    EXPECT_TRUE(writeFile(d + "/text.txt", "not a picture, a video or music\n"));
    return d;
  }();
  return dir;
}

// A 128 x 64 picture, clear but for black letters in its middle fifth.
static std::vector<uint8_t> wideLetters() {
  std::vector<uint8_t> pixels(128 * 64 * 4, 0);
  // Only alpha is set, as colour is already 0: 12 rows by 48 columns, the first at byte (26 * 128
  // + 40) * 4 + 3 = 13475.
  for (int y = 26; y < 38; y++)
    for (int x = 40; x < 88; x++) pixels[((size_t)y * 128 + x) * 4 + 3] = 255;
  return pixels;
}

const std::string& smallShowDir() {
  static std::string dir = [] {
    std::string d = makeTempDir("preview-small-show");
    std::string data = d + "/data";
    // The quotes keep a folder name with spaces as one shell argument.
    EXPECT_EQ(system(("mkdir -p '" + data + "'").c_str()), 0);
    EXPECT_TRUE(writeFile(data + "/demo.script", readWholeFile(sourceDir() + "/data/demo.script")));
    std::vector<uint8_t> square(64 * 64 * 4, 128), wide = wideLetters();
    for (const char* name : {"slide1", "slide2", "slide3", "noise"})
      EXPECT_TRUE(writePng(data + "/" + name + ".png", square.data(), 64, 64, 4));
    for (int i = 1; i <= 7; i++)
      EXPECT_TRUE(writePng(data + "/caption" + std::to_string(i) + ".png", wide.data(), 128, 64, 4));
    for (int i = 1; i <= 4; i++)
      EXPECT_TRUE(writePng(data + "/overlay" + std::to_string(i) + ".png", wide.data(), 128, 64, 4));
    for (int i = 1; i <= 5; i++)
      EXPECT_TRUE(writePng(data + "/credits" + std::to_string(i) + ".png", wide.data(), 128, 64, 4));
    // Up to the backdrop's last use at 25 pictures a second, and past the show's end.
    EXPECT_TRUE(writeFixtureVideo(data + "/video.avi", 64, 64, 3950));
    EXPECT_TRUE(writeToneWav(data + "/music.mp3", 176, 8000));
    return d;
  }();
  return dir;
}

std::vector<std::string> defaultLines() {
  const std::string f = shortMediaDir();
  // Tests replace lines by index, so the order matters: five lines here put the slides at 5 to 7,
  // noise at 8, caption7 at 9 and caption1 at 10, which makes lines[11] caption2.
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

std::string brokenDefaultScript(int line, const std::string& text) {
  std::vector<std::string> lines;
  std::string all = readWholeFile(smallShowDir() + "/data/demo.script");
  // Blank lines are kept so numbers match the file, but a final newline adds no extra line:
  // "a\nb\n" gives two.
  for (size_t from = 0; from < all.size();) {
    size_t end = all.find('\n', from);
    if (end == std::string::npos) end = all.size();
    lines.push_back(all.substr(from, end - from));
    from = end + 1;
  }
  EXPECT_GE((int)lines.size(), line);
  lines[line - 1] = text;
  static int n = 0;
  std::string script = makeTempDir("preview-structure") + "/broken" + std::to_string(n++) + ".script";
  EXPECT_TRUE(writeFile(script, joinLines(lines)));
  return script;
}
