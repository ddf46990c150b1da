// The show's memory budget: a show whose pictures would hold more than the
// budget (the decoded pixels and GL's copies, counted from the sizes the
// files declare) is refused before anything is decoded, by the player, the
// loader check and the content check alike, with one line naming the
// largest files; a show inside it loads as before.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_player.h"
#include "support.h"

namespace {

// A grey PNG of zeros, written a row at a time: a 16384 x 16384 one is a
// few hundred kilobytes on disk and 1 GiB once decoded to RGBA.
bool writeBlankPng(const std::string& path, int width, int height) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row((size_t)width, 0);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

// The show folder: four 16384 x 16384 pictures (one written, three copies),
// a 1024 x 512 caption, a small picture and a short tone as the music.
std::string makeShowFolder() {
  static std::string dir;  // made once for both tests
  if (!dir.empty()) return dir;
  dir = makeTempDir("budget");
  mkdir((dir + "/data").c_str(), 0755);
  EXPECT_TRUE(writeBlankPng(dir + "/data/big1.png", 16384, 16384));
  std::string big = readWholeFile(dir + "/data/big1.png");
  for (int i = 2; i <= 4; i++) writeFile(dir + "/data/big" + std::to_string(i) + ".png", big);
  EXPECT_TRUE(writeBlankPng(dir + "/data/caption.png", 1024, 512));
  EXPECT_TRUE(writeBlankPng(dir + "/data/small.png", 64, 64));
  EXPECT_TRUE(writeToneWav(dir + "/data/tone.wav", 0.3));
  return dir;
}

std::string captions(int count, const char* before = "") {
  std::string script = std::string("set music = 'data/tone.wav';\n") + before + "episode 1;\n";
  for (int i = 0; i < count; i++) script += "texture c" + std::to_string(i) + " = LoadPNG('data/caption.png');\n";
  return script;
}

const std::string fourLarge =
    "set music = 'data/tone.wav';\nepisode 1;\n"
    "texture backdrop = LoadPNG('data/small.png');\n"
    "texture slide1 = LoadPNG('data/big1.png');\ntexture slide2 = LoadPNG('data/big2.png');\n"
    "texture slide3 = LoadPNG('data/big3.png');\ntexture noise = LoadPNG('data/big4.png');\n";

const char* const fourLargeLine =
    "the show needs 8.0 GiB for its 5 pictures and videos (decoded, and the GL copy of each), above its budget of "
    "3.0 GiB; the largest: data/big1.png (16384 x 16384, 2.0 GiB), data/big2.png (16384 x 16384, 2.0 GiB), "
    "data/big3.png (16384 x 16384, 2.0 GiB)";
const char* const captionsLine =
    "the show needs 4.0 GiB for its 1024 pictures and videos (decoded, and the GL copy of each), above its budget of "
    "3.0 GiB; the largest: data/caption.png (1024 x 512, 4.0 GiB in 1024 slots)";

struct BudgetCase {
  const char* name;
  std::string script;
  const char* budget;   // VANTOR_MEMORY_BUDGET, "" for the default
  const char* refusal;  // the line's reason, null when the show loads
  const char* otherErr; // stderr of a show stopped by something else (null: none)
};

const BudgetCase budgetCases[] = {
    {"four 16384 x 16384 pictures as slides and noise", fourLarge, "", fourLargeLine, nullptr},
    {"one caption in all 1024 slots", captions(1024), "", captionsLine, nullptr},
    {"four captions at a budget of their own size", captions(4), "16", nullptr, nullptr},
    {"four captions a mebibyte over the budget", captions(4), "15",
     "the show needs 16.0 MiB for its 4 pictures and videos (decoded, and the GL copy of each), above its budget "
     "of 15.0 MiB; the largest: data/caption.png (1024 x 512, 16.0 MiB in 4 slots)",
     nullptr},
    // A texture outside an episode fills no slot and costs nothing.
    {"a caption outside the episode is not counted", captions(4, "texture c = LoadPNG('data/caption.png');\n"), "16",
     nullptr, nullptr},
    // Nothing after a picture the player cannot open is loaded: it stops there with its own words
    // (the check, which goes on, counts the rest).
    {"a missing picture before the large ones", "episode 1;\ntexture a = LoadPNG('data/missing.png');\n" + fourLarge.substr(fourLarge.find("texture")),
     "", nullptr, "vantor: data/missing.png: No such file or directory\n"},
};

std::string binary(const char* name) { return std::string(getenv("VANTOR_BINARY_DIR")) + "/" + name; }

// The budget is refused before the window opens, so no display is needed.
// An address-space limit makes a show that decodes anyway fail fast instead
// of taking the machine's memory (not under AddressSanitizer, which reserves
// terabytes of address space for itself).
std::string environment(const BudgetCase& c) {
#ifdef __SANITIZE_ADDRESS__
  std::string env = "env -u DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ";
#else
  std::string env = "ulimit -v 3000000; env -u DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ";
#endif
  if (*c.budget) env += std::string("VANTOR_MEMORY_BUDGET=") + c.budget + " ";
  return env + "timeout 60 ";
}

TEST(MemoryBudget, ThePlayerRefusesAShowBeyondItBeforeDecoding) {
  std::string dir = makeShowFolder();
  for (const BudgetCase& c : budgetCases) {
    SCOPED_TRACE(c.name);
    writeFile(dir + "/data/demo.script", c.script);
    if (!c.refusal && !c.otherErr) continue;  // the loader check plays nothing but loads the same
    CommandRun run = runPlayer(dir, environment(c) + "PLAYER");
    EXPECT_EQ(run.status, 255);
    if (c.refusal) {
      EXPECT_EQ(run.out, playerBanner);
      EXPECT_EQ(run.err, std::string("vantor: data/demo.script: ") + c.refusal + "\n");
    } else {
      EXPECT_EQ(run.err, c.otherErr);
    }
  }
}

TEST(MemoryBudget, TheLoaderCheckAndTheContentCheckSayTheSame) {
  std::string dir = makeShowFolder();
  for (const BudgetCase& c : budgetCases) {
    SCOPED_TRACE(c.name);
    writeFile(dir + "/data/demo.script", c.script);
    CommandRun load = runShellIn(dir, environment(c) + "'" + binary("vantor-loadcheck") + "' OUTPUT", dir);
    CommandRun check = runShellIn(dir, environment(c) + "'" + binary("vantor-preview") + "' --check OUTPUT", dir);
    if (!c.refusal && !c.otherErr) {
      EXPECT_EQ(load.status, 0) << load.err;
      EXPECT_NE(load.out.find("show loads"), std::string::npos);
      EXPECT_EQ(check.out.find("above its budget"), std::string::npos) << check.out;
      continue;
    }
    EXPECT_EQ(load.status, 255);
    EXPECT_EQ(check.status, 1);
    if (c.refusal) {
      // The loader check's words are the player's.
      EXPECT_EQ(load.err, std::string("vantor: data/demo.script: ") + c.refusal + "\n");
      EXPECT_NE(check.out.find(std::string("the player refuses the show before loading it: \"") + c.refusal + "\""),
                std::string::npos)
          << check.out;
    } else {
      // The check loads on past a picture that stops the player: it judges what it would load.
      EXPECT_NE(check.out.find("once the pictures it cannot open are there, the player refuses the show before "
                               "loading it: \"the show needs 8.0 GiB"),
                std::string::npos)
          << check.out;
    }
  }
}

}  // namespace
