// The web page's staging (web/stage.py over vantor-loadcheck --files): it
// copies exactly the files the player read, named as the player reads them,
// and a show it cannot put into a page is refused with one line naming the
// file, never with a Python traceback.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support.h"
#include "videofixture.h"

namespace {

std::string sourceDir() { return getenv("VANTOR_SOURCE_DIR"); }
std::string binaryDir() { return getenv("VANTOR_BINARY_DIR"); }

bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// A show folder `dir`/data with a picture, a tone as music and a short clip.
std::string makeShow(const std::string& tag) {
  std::string dir = makeTempDir(tag);
  mkdir((dir + "/data").c_str(), 0755);
  const uint8_t pixels[4 * 4 * 4] = {255, 0, 0, 255};
  EXPECT_TRUE(writePng(dir + "/data/bare.png", pixels, 4, 4, 4));
  EXPECT_TRUE(writeToneWav(dir + "/data/music.wav", 0.3));
  ClipSpec clip;
  clip.pictures = 3;
  EXPECT_TRUE(writeClip(dir + "/data/clip.avi", clip));
  return dir;
}

// What build-web.sh does with the show in `dir`: the player's list, then the
// staging into dir/stage (the music into dir/page).
CommandRun stage(const std::string& dir) {
  std::string line = "mkdir -p check page && ln -sfn ../data check/data && (cd check && '" + binaryDir() +
                     "/vantor-loadcheck' --files >../files) && python3 '" + sourceDir() +
                     "/web/stage.py' --data data --files files --stage stage --videos videos --page page "
                     "--describe music.json OUTPUT";
  return runShellIn(dir, line, dir);
}

TEST(WebStaging, CopiesExactlyWhatThePlayerRead) {
  std::string dir = makeShow("stage-read");
  // The ";" inside the quotes ends the statement, as the tokenizer's rule
  // says: the player plays data/a, and "b.mp3'" is a statement of its own.
  ASSERT_TRUE(writeToneWav(dir + "/data/a", 0.3));
  ASSERT_TRUE(writeToneWav(dir + "/data/a;b.mp3", 0.3));
  ASSERT_TRUE(writeFile(dir + "/data/outside.png", readWholeFile(dir + "/data/bare.png")));
  ASSERT_TRUE(writeFile(dir + "/data/demo.script",
                        "texture early = LoadPNG('data/outside.png');\n"  // outside an episode: never read
                        "set music = 'data/a;b.mp3';\n"
                        "episode 1;\n"
                        "texture bare = LoadPNG(data/bare.png);\n"  // unquoted, as the player accepts it
                        "texture clip = LoadAVI('data/clip.avi');\n"));
  CommandRun run = stage(dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("Traceback"), std::string::npos) << run.err;
  EXPECT_TRUE(exists(dir + "/stage/demo.script"));
  EXPECT_TRUE(exists(dir + "/page/music.opus"));  // the music goes beside the page, as the player's
  EXPECT_NE(readWholeFile(dir + "/music.json").find("\"path\": \"data/a\""), std::string::npos)
      << readWholeFile(dir + "/music.json");
  EXPECT_TRUE(exists(dir + "/stage/bare.png"));
  EXPECT_TRUE(exists(dir + "/stage/clip.avi"));
  EXPECT_FALSE(exists(dir + "/stage/a;b.mp3"));
  EXPECT_FALSE(exists(dir + "/stage/outside.png"));
  EXPECT_FALSE(exists(dir + "/stage/music.wav"));
}

TEST(WebStaging, RefusesWhatNoPageCanHoldNamingTheFile) {
  struct Case {
    const char* tag;
    const char* script;  // null: a folder in the script's place
    const char* line;    // what standard error ends with
  };
  const Case cases[] = {
      {"name", "set music = 'data/music.wav';\nepisode 1;\ntexture p = LoadPNG('data/\xff.png');\n",
       "build-web: data/\\xff.png: a name that is not UTF-8 cannot go into the page; rename it\n"},
      {"folder", nullptr, "build-web: data/demo.script: not a regular file: the page needs the show's script\n"},
      {"empty", "set music = 'data/music.wav';\nepisode 1;\ntexture v = LoadAVI('data/empty.avi');\n",
       "build-web: data/empty.avi: the video holds no pictures, so no web copy of it can be made\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::string dir = makeShow(std::string("stage-") + c.tag);
    ASSERT_TRUE(writeFile(dir + "/data/\xff.png", readWholeFile(dir + "/data/bare.png")));
    ClipSpec none;
    none.pictures = 0;
    ASSERT_TRUE(writeClip(dir + "/data/empty.avi", none));
    if (c.script) {
      ASSERT_TRUE(writeFile(dir + "/data/demo.script", c.script));
    } else {
      ASSERT_EQ(mkdir((dir + "/data/demo.script").c_str(), 0755), 0);
      rename((dir + "/data/music.wav").c_str(), (dir + "/data/music.mp3").c_str());  // the built-in music
    }
    CommandRun run = stage(dir);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.find("Traceback"), std::string::npos) << run.err;
    ASSERT_GE(run.err.size(), strlen(c.line)) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - strlen(c.line)), c.line) << run.err;
  }
}

}  // namespace
