// vantor-preview --check: the default content is clean; each broken script
// has its problem named on its line; bad options exit 2.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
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

// The default script with its line `line` (from 1) replaced by `text`
// (a line of its own or several), written beside the other broken ones.
std::string brokenDefaultScript(int line, const std::string& text) {
  std::vector<std::string> lines;
  std::string all = readWholeFile(sourceDir() + "/data/demo.script");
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

// A picture of another shape than its role's gets a warning on its line that
// names both shapes; one of the role's shapes gets none.
TEST(PreviewCheck, APictureOfAnotherShapeThanItsRoleGetsAWarning) {
  const std::string f = fixtureDir();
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
    CommandRun run = runCheck("--script '" + script + "'");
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

// --check --json: the plain listing's problems, one JSON object a line, that
// a JSON reader takes (quotes, backslashes and bytes that are no UTF-8 in
// names included); the same exit status; nothing else on standard output.
TEST(PreviewCheck, JsonLinesCarryTheSameProblems) {
  const std::string f = fixtureDir();
  std::string dir = makeTempDir("preview-json");
  std::string odd = dir + "/my \"show\\.script";
  std::vector<std::string> lines = defaultLines();
  lines[11] = "texture c = LoadPNG('data/caption\xff.png');";
  lines[1] = "set scrY = 600 ;";
  ASSERT_TRUE(writeFile(odd, joinLines(lines)));
  struct Case {
    std::string script;
    int status;
    bool clean;
  } cases[] = {{sourceDir() + "/data/demo.script", 0, true}, {odd, 1, false}, {"/dev/null", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    CommandRun plain = runCheck("--script '" + c.script + "'");
    CommandRun json = runCheck("--json --script '" + c.script + "'");
    EXPECT_EQ(json.status, c.status) << json.out;
    EXPECT_EQ(plain.status, c.status) << plain.out;
    std::string plainFile = dir + "/plain.txt", jsonFile = dir + "/json.txt";
    ASSERT_TRUE(writeFile(plainFile, plain.out));
    ASSERT_TRUE(writeFile(jsonFile, json.out));
    // Python's JSON reader checks every line; each must read back as the
    // plain listing's "FILE:LINE: TEXT" line (or "FILE: TEXT" without a line).
    CommandRun compare = runShellIn(dir,
        "python3 -c '\n"
        "import json, sys\n"
        "plain = open(sys.argv[1], encoding=\"utf-8\", errors=\"replace\").read().split(\"\\n\")\n"
        "objects = [json.loads(l) for l in open(sys.argv[2], encoding=\"utf-8\").read().split(\"\\n\") if l]\n"
        "for o in objects:\n"
        "    assert set(o) == {\"file\", \"line\", \"text\", \"warning\"}, o\n"
        "    said = o[\"file\"] + (\":%d\" % o[\"line\"] if o[\"line\"] is not None else \"\") + \": \" + o[\"text\"]\n"
        "    assert said in plain, said\n"
        "    assert o[\"warning\"] == o[\"text\"].startswith(\"warning: \"), o\n"
        "listed = [l for l in plain if l.startswith(sys.argv[3] + \":\")]\n"
        "assert len(listed) == len(objects), (listed, objects)\n"
        "print(len(objects))\n"
        "' '" + plainFile + "' '" + jsonFile + "' '" + c.script + "' OUTPUT",
        dir);
    EXPECT_EQ(compare.status, 0) << compare.err << json.out;
    EXPECT_EQ(compare.out == "0\n", c.clean) << compare.out << json.out;
    if (c.clean) {
      EXPECT_EQ(json.out, "");
    }
  }
}

// Mistakes of the script's structure, made in the default script (whose
// line 19 is slide 2, line 20 slide 3): each is named once, on the line
// where it is made, and what it brings about further on (moved roles, empty
// slots, refused textures) is folded into that one message.
TEST(PreviewCheck, StructureMistakesAreNamedOnceOnTheirLine) {
  const std::string f = fixtureDir();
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
    CommandRun run = runCheck("--script '" + script + "'");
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
TEST(PreviewCheck, AByteOrderMarkIsNamedAsSuch) {
  std::string script = makeTempDir("preview-bom") + "/bom.script";
  ASSERT_TRUE(writeFile(script, "\xEF\xBB\xBF" + joinLines(defaultLines())));
  CommandRun run = runCheck("--script '" + script + "'");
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
TEST(PreviewCheck, AFileBesideTheScriptGetsAHint) {
  std::string dir = makeTempDir("preview-beside");
  std::vector<uint8_t> grey(64 * 64 * 4, 128);
  ASSERT_TRUE(writePng(dir + "/slide2.png", grey.data(), 64, 64, 4));
  struct Case {
    std::string file;
    std::string expected;
  } cases[] = {
      {"slide2.png", "\"Can't open PNG file: slide2.png\" (No such file or directory); paths in the script are "
                     "relative to the folder the player runs in (" + sourceDir() +
                     "), not to the script's folder, where `slide2.png` is: write '" + dir + "/slide2.png'"},
      {"slide9.png", "\"Can't open PNG file: slide9.png\" (No such file or directory); fix or replace the file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = defaultLines();
    lines[6] = "texture s = LoadPNG('" + c.file + "');";
    std::string script = dir + "/show.script";
    ASSERT_TRUE(writeFile(script, joinLines(lines)));
    CommandRun run = runCheck("--script '" + script + "'");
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
TEST(PreviewCheck, PictureKindsAsThePlayerTakesThem) {
  const std::string f = fixtureDir();
  struct Case {
    int channels;
    const char* said;  // nullptr: nothing said of the picture
  } cases[] = {{4, nullptr}, {3, "is 16-bit RGB, not 8-bit RGBA; the player converts it with a warning"}};
  for (const Case& c : cases) {
    std::string picture = f + "/deep" + std::to_string(c.channels) + ".png";
    ASSERT_TRUE(write16BitPng(picture, 64, 64, c.channels));
    std::string script = brokenDefaultScript(18, "texture slide1 = LoadPNG('" + picture + "');");
    CommandRun run = runCheck("--script '" + script + "'");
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
TEST(PreviewCheck, CaptionLettersNearTheEdgeGetAWarning) {
  const std::string f = fixtureDir();
  std::vector<uint8_t> caption(256 * 128 * 4, 0);
  for (int y = 50; y < 70; y++)
    for (int x = 8; x < 200; x++) caption[((size_t)y * 256 + x) * 4 + 3] = 255;  // black letters from x 8
  ASSERT_TRUE(writePng(f + "/wide-caption.png", caption.data(), 256, 128, 4));
  std::string script = brokenDefaultScript(29, "texture caption2 = LoadPNG('" + f + "/wide-caption.png');");
  CommandRun run = runCheck("--script '" + script + "'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(script + ":29: warning: slot 7 (caption 2 (1:29)): " + f +
                         "/wide-caption.png has letters within the outer 10 % of the picture (they reach x 8 to 199"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("No problems, 1 warning:"), std::string::npos) << run.out;
}

// A screen size the capture cannot make a video of: the capture's own words,
// as a warning (the player, stills and PNG sequences take it).
TEST(PreviewCheck, AScreenTooLargeForAVideoGetsTheCapturesReason) {
  std::vector<std::string> lines = defaultLines();
  lines[0] = "set scrX = 16384;";
  lines[1] = "set scrY = 16384;";
  std::string script = makeTempDir("preview-huge") + "/huge.script";
  ASSERT_TRUE(writeFile(script, joinLines(lines)));
  CommandRun run = runCheck("--script '" + script + "'");
  EXPECT_NE(run.out.find(script + ":2: warning: the screen size 16384x16384 is too large for a video: FFmpeg takes no "
                         "picture whose (width + 128) x (height + 128) reaches 2^28 pixels; the largest of this shape "
                         "is 16254x16254; vantor-capture makes stills and PNG sequences of it, or a video with --size "
                         "16254x16254"),
            std::string::npos)
      << run.out;
}

TEST(PreviewCheck, AScriptThatCannotBeReadIsAProblem) {
  // No script at all: where it looked and where to run it, as in the window.
  CommandRun run = runCheck("--script /no/such.script");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("vantor-preview: no script /no/such.script in " + sourceDir() +
                         " (No such file or directory); run it in the folder that holds data/, or give --script FILE"),
            std::string::npos)
      << run.err;
  run = runCheck("--script /dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("not a regular file"), std::string::npos) << run.out;
}

// A FIFO or a device named as a picture or as the video is named as the
// player names it, at once: nothing waits for a writer or reads for ever
// (under `timeout`, so that a regression fails instead of hanging).
TEST(PreviewCheck, AFifoOrADeviceAsAPictureOrVideoIsNamedWithoutWaiting) {
  const std::string f = fixtureDir();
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
    CommandRun run = runShellIn(sourceDir(), "timeout 60 " + std::string(VANTOR_PREVIEW) + " --check --script '" +
                                                 script + "' OUTPUT", makeTempDir("preview-fifo-run"));
    EXPECT_EQ(run.status, 1) << c.statement << "\n" << run.out << run.err;
    std::string where = script + ":" + std::to_string(c.line) + ": the player stops here with an error: ";
    EXPECT_NE(run.out.find(where + c.expected), std::string::npos) << c.statement << "\n" << run.out;
  }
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
  for (const char* args : {"--start 1:75", "--start -5", "--size 0x10", "--loop 10s-5s", "--loop 5s", "--json"}) {
    CommandRun run = runShellIn(sourceDir(), std::string(VANTOR_PREVIEW) + " " + args + " OUTPUT", logDir);
    EXPECT_EQ(run.status, 2) << args;
  }
  CommandRun run = runShellIn(sourceDir(), std::string(VANTOR_PREVIEW) + " --json --paused OUTPUT", logDir);
  EXPECT_EQ(run.err, "vantor-preview: --json goes with --check (see --help)\n");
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
