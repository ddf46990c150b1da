// The content check's problems and table, run in this process as
// `vantor-preview --check --script SCRIPT` runs them, on a small show laid
// out as the default one: each broken script has its problem named on its
// line, said once, and nothing of the player's own lines shows.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check_fixture.h"
#include "common/messages.h"
#include "preview.h"
#include "script/script.h"
#include "support.h"
#include "textures/textures.h"

namespace {

struct CheckRun {
  int status;  // what the program would exit with
  std::string out, err;
};

// The check as a new process of `vantor-preview --check` runs it, in the
// small show's folder: the script's settings and the texture table fresh.
CheckRun runCheckHere(const std::string& script) {
  messageProgramName = "vantor-preview";
  resetScriptForTests();
  resetTexturesForTests();
  PreviewOptions options = {};
  options.scriptPath = script.c_str();
  options.check = true;
  options.loopEndMs = -1;
  CheckRun run;
  inDirectory(smallShowDir(), [&] {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.status = runContentCheck(&options);
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
  });
  releaseTextureTable(&textureTable);
  return run;
}

// The small show is as clean as the default content, with the same table.
TEST(PreviewCheckCases, TheSmallShowIsCleanWithTheDefaultTableOfRoles) {
  std::string script = smallShowDir() + "/data/demo.script";
  CheckRun run = runCheckHere(script);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\nNo problems found.\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("   15     0  video backdrop"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("data/caption4.png"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("closing 5"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(PreviewCheckCases, EachProblemOfABrokenScriptIsNamedOnItsLine) {
  const std::string f = shortMediaDir();
  struct Case {
    int line;              // 1-based line to replace; 0 appends (nothing when empty); -N drops lines N and after
    std::string statement;
    std::string expected;  // "script:LINE: ..." text, LINE 0 for problems of no line
    int expectedLine;
  } cases[] = {
      {-25, "", "only 20 of the show's 21 textures: slot 20 (closing 5", 24},
      {0, "texture extra = LoadPNG('data/slide1.png');", "beyond the show's 21 roles", 26},
      {5, "texture video = LoadPNG('data/slide1.png');", "is a picture; the backdrop then stands still", 5},
      {0, "", "pictures and stands still from", 5},
      {5, "texture video = LoadAVI('" + f + "/text.txt');", "the player stops here", 5},
      {6, "texture s = LoadPNG('data/caption1.png');", "slides are drawn on a square", 6},
      {7, "texture s = LoadPNG('" + f + "/odd.png');", "power-of-two", 7},
      {8, "texture s = LoadPNG('" + f + "/rgb.png');", "is 8-bit RGB, not 8-bit RGBA", 8},
      {12, "texture c = LoadPNG('" + f + "/pale.png');", "over the warm ground at a third of opacity", 12},
      {13, "texture c = LoadPNG('no/such.png');", "the player stops here with an error: \"Can't open PNG file: no/such.png\" (No such file or directory)", 13},
      {0, "", "less than the show's 174 s", 3},
      {0, "set scrX = 0;", "the screen size 0x600 opens a window as wide as the display", 26},
      {1, "set scrX = -800;", "the screen size -1x600 cannot open a window: the player stops at start-up (\"Couldn't create a surface\", status 1); scrX `-800` is not plain decimal digits", 1},
      {3, "set music = '" + f + "/text.txt';", "cannot be played", 3},
      {2, "set speed = 3;", "the variables are scrX, scrY and music", 2},
      {0, "bogus 3;", "the commands are set, episode, texture and script", 26},
      {4, "script;", "no `episode 1;` before this texture: the player ignores it and the other textures outside an episode (21 in all", 5},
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
    CheckRun run = runCheckHere(script);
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

// A picture of another shape than its role's gets a warning on its line that
// names both shapes; one of the role's shapes gets none.
TEST(PreviewCheckCases, APictureOfAnotherShapeThanItsRoleGetsAWarning) {
  const std::string f = shortMediaDir();
  struct Case {
    int line;  // of the default script
    const char* statement;
    int width, height;
    const char* expected;  // "" for no warning
  } cases[] = {
      {29, "texture caption2 = LoadPNG('%s');", 1024, 256,
       "is 4:1 (1024x256), not the 4:3 or 2:1 this role shows: the wide quad (22 x 16.6) stretches it 2.0 times taller "
       "than a 2:1 picture; make it 2:1 (such as 1024x512)"},
      {36, "texture overlay1 = LoadPNG('%s');", 512, 512,
       "is 1:1 (512x512), not the 4:3 or 2:1 this role shows: the wide quad (22 x 16.6) stretches it 1.3 times wider"},
      {46, "texture credits5 = LoadPNG('%s');", 256, 128, ""},
      {36, "texture overlay1 = LoadPNG('%s');", 2048, 512, "is 4:1 (2048x512)"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels((size_t)c.width * c.height * 4, 0);
    for (int y = c.height * 2 / 5; y < c.height * 3 / 5; y++)
      for (int x = c.width * 2 / 5; x < c.width * 3 / 5; x++) pixels[((size_t)y * c.width + x) * 4 + 3] = 255;
    std::string picture = f + "/shape-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
    ASSERT_TRUE(writePng(picture, pixels.data(), c.width, c.height, 4));
    char statement[512];
    snprintf(statement, sizeof statement, c.statement, picture.c_str());
    std::string script = brokenDefaultScript(c.line, statement);
    CheckRun run = runCheckHere(script);
    EXPECT_EQ(run.status, 0) << run.out;
    std::string where = script + ":" + std::to_string(c.line) + ": warning: ";
    if (*c.expected) {
      EXPECT_NE(run.out.find(where + "slot "), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(picture + " " + c.expected), std::string::npos) << run.out;
    } else {
      EXPECT_NE(run.out.find("No problems found."), std::string::npos) << run.out;
    }
  }
}

// Mistakes of the script's structure, made in the default script (whose
// line 19 is slide 2, line 20 slide 3): each is named once, on the line
// where it is made, and what it brings about further on (moved roles, empty
// slots, refused textures) is folded into that one message.
TEST(PreviewCheckCases, StructureMistakesAreNamedOnceOnTheirLine) {
  const std::string f = shortMediaDir();
  struct Case {
    int line;
    std::string text;      // the line's new text
    int expectedLine;
    std::string expected;  // the problem's text after "SCRIPT:LINE: "
  } cases[] = {
      {19, "texture slide2 = LoadPNG('data/slide2.png')", 19,
       "the statement runs on into line 20 (missing `;`?); from line 20 on each file fills the role of the line above"},
      {19, "textur slide2 = LoadPNG('data/slide2.png');", 19,
       "`textur` is not a command (did you mean `texture`?); the player skips this statement, and from line 20 on each file fills the role of the line above"},
      {8, "set scrX = 800 ;", 8, "the value `800 ` ends in a space (before the `;`), so the player reads scrX as -1"},
      {10, "set music = 'data/music.mp3' ;", 10, "the value ends in a space (before the `;`), so the player looks for the music `data/music.mp3' `"},
      {18, "texture slide1 = LoadPNG(\"data/slide1.png\");", 18,
       "the file name is in double quotes: the script quotes with single quotes"},
      {10, "set music = \"data/music.mp3\";", 10, "double quotes are not the script's quotes"},
      // The wrong loader: the advice goes by the role, never back to the message before.
      {15, "texture video = LoadAVI('data/slide1.png');", 15,
       "`data/slide1.png` is a PNG picture, not a video, whatever its name; slot 0 (video backdrop) shows a video: name a video file on this line"},
      {18, "texture slide1 = LoadPNG('data/video.avi');", 18,
       "`data/video.avi` is a video, not a picture; slot 1 (slide 1 (0:03)) shows a picture: name a PNG picture on this line (LoadPNG)"},
      {15, "texture video = LoadPNG('data/video.avi');", 15,
       "`data/video.avi` is a video, not a picture; load it with LoadAVI"},
      {18, "texture slide1 = LoadAVI('data/slide1.png');", 18,
       "`data/slide1.png` is a picture, not a video; load it with LoadPNG"},
      // A byte-order mark before the first line's comment: named as such, once.
      {1, "\xEF\xBB\xBF# The default show.", 1,
       "the script starts with a UTF-8 byte-order mark (the bytes EF BB BF, unseen in most editors), which the player "
       "reads as part of the first statement: its comment on line 1 is then no comment, so the player takes both lines "
       "as one statement, and the `set` of line 8 never runs; save the script as UTF-8 without a byte-order mark"},
      {12, "", 15, "no `episode 1;` before this texture: the player ignores it and the other textures outside an episode (21 in all"},
      {12, "episode 1 ;", 12, "the value `1 ` ends in a space (before the `;`), so the player reads the episode as -1"},
      {12, "epsiode 1;", 12, "`epsiode` is not a command (did you mean `episode`?)"},
      {10, "set music = 'data/music.mp3'", 10,
       "the statement runs on into line 12 (missing `;`?); the episode of line 12 never begins"},
      {18, "texture slide1 = LoadPNG('data/slide1.png);", 18,
       "the quote opened on this line is not closed (`texture slide1 = LoadPNG('data/slide1.png);`)"},
      {46, "texture credits5 = LoadPNG('data/credits5.png')", 46,
       "this statement has no `;` at its end, so the player never runs it; end it with `;` (slot 20 (closing 5"},
      {9, "set sizeX = 600;", 9, "`sizeX` is not a setting; the player ignores it; the variables are scrX, scrY and music"},
      {9, "set scrY = 6OO;", 9, "the screen size 800x-1 cannot open a window: the player stops at start-up"},
      {23, "texture noise = LoadPng('data/noise.png');", 23, "`LoadPng` is not a texture function (did you mean `LoadPNG`?)"},
      {23, "texture noise LoadPNG('data/noise.png');", 23, "a texture needs NAME = FUNCTION('file')"},
      {23, "texture;", 23, "a texture needs NAME = FUNCTION('file')"},
      {9, "set;", 9, "a set statement needs NAME = VALUE, as in `set scrX = 800;`; the player stops here"},
  };
  for (const Case& c : cases) {
    std::string script = brokenDefaultScript(c.line, c.text);
    CheckRun run = runCheckHere(script);
    EXPECT_EQ(run.status, 1) << c.text << "\n" << run.out;
    std::string where = script + ":" + std::to_string(c.expectedLine) + ": " + c.expected;
    EXPECT_NE(run.out.find(where), std::string::npos) << "no \"" << where << "\" for " << c.text << "\n" << run.out;
    // Said once, and nothing else: the follow-on problems are folded in.
    EXPECT_NE(run.out.find("\n1 problem:\n"), std::string::npos) << c.text << "\n" << run.out;
    // The player's own lines stay off the check's output.
    EXPECT_EQ(run.out.find("\nError: texture definition outside of episode!"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "") << c.text;
  }
}

// A byte-order mark before a statement: one problem at line 1 names it, and
// the mark's bytes never show inside the message.
TEST(PreviewCheckCases, AByteOrderMarkIsNamedAsSuch) {
  std::string script = makeTempDir("preview-bom") + "/bom.script";
  ASSERT_TRUE(writeFile(script, "\xEF\xBB\xBF" + joinLines(defaultLines())));
  CheckRun run = runCheckHere(script);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(script + ":1: the script starts with a UTF-8 byte-order mark (the bytes EF BB BF, unseen in "
                                  "most editors), which the player reads as part of the first statement: the player "
                                  "skips this statement; save the script as UTF-8 without a byte-order mark\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("\xEF\xBB\xBF"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("is not a command"), std::string::npos) << run.out;
}

// A file the player cannot find where it runs, but that lies beside the
// script: the problem says that paths are relative to the folder one runs in.
TEST(PreviewCheckCases, AFileBesideTheScriptGetsAHint) {
  std::string dir = makeTempDir("preview-beside");
  std::vector<uint8_t> grey(64 * 64 * 4, 128);
  ASSERT_TRUE(writePng(dir + "/slide2.png", grey.data(), 64, 64, 4));
  struct Case {
    std::string file;
    std::string expected;
  } cases[] = {
      {"slide2.png", "\"Can't open PNG file: slide2.png\" (No such file or directory); paths in the script are "
                     "relative to the folder the player runs in (" + smallShowDir() +
                     "), not to the script's folder, where `slide2.png` is: write '" + dir + "/slide2.png'"},
      {"slide9.png", "\"Can't open PNG file: slide9.png\" (No such file or directory); fix or replace the file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = defaultLines();
    lines[6] = "texture s = LoadPNG('" + c.file + "');";
    std::string script = dir + "/show.script";
    ASSERT_TRUE(writeFile(script, joinLines(lines)));
    CheckRun run = runCheckHere(script);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(script + ":7: the player stops here with an error: " + c.expected + "\n"), std::string::npos)
        << run.out;
  }
}

// A 16-bit PNG of `channels` (3 or 4) channels, mid grey and opaque.
bool write16BitPng(const std::string& path, int width, int height, int channels) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 16, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row((size_t)width * channels * 2, 0x80);
  for (int y = 0; y < height; y++) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(file) == 0;
}

// The check agrees with the player on pictures that are not 8-bit RGBA: a
// 16-bit RGBA one is taken without a word (the player drops the low bytes),
// any other kind the player converts with its warning, a problem here.
TEST(PreviewCheckCases, PictureKindsAsThePlayerTakesThem) {
  const std::string f = shortMediaDir();
  struct Case {
    int channels;
    const char* said;  // nullptr: nothing said of the picture
  } cases[] = {{4, nullptr}, {3, "is 16-bit RGB, not 8-bit RGBA; the player converts it with a warning"}};
  for (const Case& c : cases) {
    std::string picture = f + "/deep" + std::to_string(c.channels) + ".png";
    ASSERT_TRUE(write16BitPng(picture, 64, 64, c.channels));
    std::string script = brokenDefaultScript(18, "texture slide1 = LoadPNG('" + picture + "');");
    CheckRun run = runCheckHere(script);
    if (c.said) {
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_NE(run.out.find(script + ":18: slot 1 (slide 1 (0:03)): " + picture + " " + c.said), std::string::npos)
          << run.out;
    } else {
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_NE(run.out.find("No problems found."), std::string::npos) << run.out;
    }
  }
}

// A caption whose letters come near its edge falls off the screen: a
// warning on its line, which alone does not fail the check.
TEST(PreviewCheckCases, CaptionLettersNearTheEdgeGetAWarning) {
  const std::string f = shortMediaDir();
  std::vector<uint8_t> caption(256 * 128 * 4, 0);
  for (int y = 50; y < 70; y++)
    for (int x = 8; x < 200; x++) caption[((size_t)y * 256 + x) * 4 + 3] = 255;  // black letters from x 8
  ASSERT_TRUE(writePng(f + "/wide-caption.png", caption.data(), 256, 128, 4));
  std::string script = brokenDefaultScript(29, "texture caption2 = LoadPNG('" + f + "/wide-caption.png');");
  CheckRun run = runCheckHere(script);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(script + ":29: warning: slot 7 (caption 2 (1:29)): " + f +
                         "/wide-caption.png has letters within the outer 10 % of the picture (they reach x 8 to 199"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("No problems, 1 warning:"), std::string::npos) << run.out;
}

// A screen size the capture cannot make a video of: the capture's own words,
// as a warning (the player, stills and PNG sequences take it).
TEST(PreviewCheckCases, AScreenTooLargeForAVideoGetsTheCapturesReason) {
  std::vector<std::string> lines = defaultLines();
  lines[0] = "set scrX = 16384;";
  lines[1] = "set scrY = 16384;";
  std::string script = makeTempDir("preview-huge") + "/huge.script";
  ASSERT_TRUE(writeFile(script, joinLines(lines)));
  CheckRun run = runCheckHere(script);
  EXPECT_NE(run.out.find(script + ":2: warning: the screen size 16384x16384 is too large for a video: FFmpeg takes no "
                         "picture whose (width + 128) x (height + 128) reaches 2^28 pixels; the largest of this shape "
                         "is 16254x16254; vantor-capture makes stills and PNG sequences of it, or a video with --size "
                         "16254x16254"),
            std::string::npos)
      << run.out;
}

// A FIFO or a device named as a picture or as the video is named as the
// player names it, at once: nothing waits for a writer or reads for ever
// (under an alarm, so that a regression fails instead of hanging).
TEST(PreviewCheckCases, AFifoOrADeviceAsAPictureOrVideoIsNamedWithoutWaiting) {
  const std::string f = shortMediaDir();
  std::string fifo = makeTempDir("preview-fifo") + "/fifo";
  ASSERT_EQ(system(("mkfifo '" + fifo + ".png' '" + fifo + ".avi' '" + fifo + "'").c_str()), 0);
  struct Case {
    int line;
    std::string statement;
    std::string expected;
  } cases[] = {
      {6, "texture s = LoadPNG('" + fifo + ".png');",
       "\"Can't open PNG file: " + fifo + ".png\" (not a regular file (a FIFO))"},
      {6, "texture s = LoadPNG('" + fifo + "');", "\"Can't open PNG file: " + fifo + "\" (not a regular file (a FIFO))"},
      {5, "texture video = LoadAVI('" + fifo + ".avi');",
       "\"Error! Couldn't open file " + fifo + ".avi\" (not a regular file (a FIFO))"},
      {5, "texture video = LoadAVI('" + fifo + ".png');",
       "\"Error! Couldn't open file " + fifo + ".png\" (not a regular file (a FIFO))"},
      {6, "texture s = LoadPNG('/dev/zero');", "\"Can't open PNG file: /dev/zero\" (not a regular file (a device))"},
      {5, "texture video = LoadAVI('/dev/zero');",
       "\"Error! Couldn't open file /dev/zero\" (not a regular file (a device))"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = defaultLines();
    lines[c.line - 1] = c.statement;
    std::string script = makeTempDir("preview-script") + "/fifo.script";
    ASSERT_TRUE(writeFile(script, joinLines(lines)));
    alarm(60);  // a read that waits ends the test program here
    CheckRun run = runCheckHere(script);
    alarm(0);
    EXPECT_EQ(run.status, 1) << c.statement << "\n" << run.out << run.err;
    std::string where = script + ":" + std::to_string(c.line) + ": the player stops here with an error: ";
    EXPECT_NE(run.out.find(where + c.expected), std::string::npos) << c.statement << "\n" << run.out;
  }
}


}  // namespace
