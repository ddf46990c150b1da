// The player end to end on shows it cannot play: for each, the exact lines on
// standard output and standard error, their order when both go to one
// place, and the exit status. These are the player's words to its user, so
// they are pinned byte for byte: the loaders may be rebuilt underneath, the
// lines may not move.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "run_player.h"
#include "support.h"

namespace {

// A show folder with every file the cases name: pictures good and bad, a
// tone, files that are not music, a folder.
std::string makeShowFolder() {
  // Every file is made fresh under a new temporary folder. The music a script names by default,
  // data/music.mp3, is left out on purpose: a script that sets no music and gets past its pictures
  // must then stop with FMOD error 22.
  std::string dir = makeTempDir("badshows");
  mkdir((dir + "/data").c_str(), 0755);
  // A folder where a file is expected: one case loads it as a picture, another as the music, and
  // both expect "not a regular file (a directory)".
  mkdir((dir + "/data/dir").c_str(), 0755);
  uint8_t pixels[64 * 64 * 4];
  // The multiplication comes before the shift, so each byte is bits 13 to 20 of the product: i = 0
  // gives 0, i = 1 gives 187, i = 2 gives 119. Varied bytes keep the compressed picture from
  // shrinking to almost nothing, which matters for the file cut in half below.
  for (size_t i = 0; i < sizeof pixels; i++) pixels[i] = (uint8_t)(i * 2654435761u >> 13);
  // EXPECT_ and not ASSERT_, because GoogleTest's ASSERT_ macros return without a value and so
  // cannot be used in a function that returns a string. A failed write is reported and the folder
  // is still returned.
  EXPECT_TRUE(writePng(dir + "/data/good.png", pixels, 4, 4, 4));
  // Three channels make this PNG colour type 2. The player complains about it but carries on, so
  // cases can put another failure after it.
  EXPECT_TRUE(writePng(dir + "/data/rgb.png", pixels, 4, 4, 3));
  EXPECT_TRUE(writePng(dir + "/data/whole.png", pixels, 64, 64, 4));
  std::string whole = readWholeFile(dir + "/data/whole.png");
  // The first half keeps the PNG signature and header, so loading gets as far as the pixels and
  // fails with "the file ends early" and not "no PNG signature".
  writeFile(dir + "/data/cut.png", whole.substr(0, whole.size() / 2));
  // Serves both loaders: LoadPNG finds no signature in it, while LoadAVI fails with a different
  // message and lets the show go on to its music.
  writeFile(dir + "/data/text.png", "notes, not a picture");
  writeFile(dir + "/data/notmusic.mp3", "notes, not music at all");
  // Kept apart from notmusic.mp3 because the two end differently: an empty file gives FMOD error
  // 21, undecodable content gives 35.
  writeFile(dir + "/data/empty.mp3", "");
  // A valid sound file, used as a video: it opens, but has no video stream.
  EXPECT_TRUE(writeToneWav(dir + "/data/tone.wav", 0.3));
  return dir;
}

// `both` cannot be worked out by joining `out` and `err`. With a missing picture the standard
// output line comes first, but with notmusic.mp3 the standard error line comes ahead of everything
// on standard output after the banner.
struct BadShow {
  const char* script;  // data/demo.script; null: a folder in its place
  int status;
  const char* out;     // after the banner
  const char* err;
  const char* both;    // standard output and error into one file
};

// Some messages end without a newline and run into the next one; that is part of what is pinned.
// The second case shows which script errors are survivable: the unknown variable, the unknown
// command and the non-integer scrX are each reported and reading continues, and only the set
// statement without "=" ends the run.
const BadShow badShows[] = {
    {"set scrX 800;\n", 255, "Error in demo.script at line: set scrX 800\n",
     "vantor: data/demo.script: a set statement needs \"NAME = VALUE\": set scrX 800\n",
     "Error in demo.script at line: set scrX 800\nvantor: data/demo.script: a set statement needs \"NAME = VALUE\": set scrX 800\n"},
    {"set fps = 1;\nfoo;\nset scrX = x;\nset music 'a';\n", 255, "Unknown variable name: fps\nUnknown command in demo.script: foo\nError: scrX should be integer!Error in demo.script at line: set music 'a'\n",
     "vantor: data/demo.script: a set statement needs \"NAME = VALUE\": set music 'a'\n",
     "Unknown variable name: fps\nUnknown command in demo.script: foo\nError: scrX should be integer!Error in demo.script at line: set music 'a'\nvantor: data/demo.script: a set statement needs \"NAME = VALUE\": set music 'a'\n"},
    {"episode 1;\ntexture a = LoadPNG('data/missing.png');\n", 255, "Can't open PNG file: data/missing.png\n",
     "vantor: data/missing.png: No such file or directory\n",
     "Can't open PNG file: data/missing.png\nvantor: data/missing.png: No such file or directory\n"},
    {"episode 1;\ntexture a = LoadPNG('data/text.png');\n", 255, "File data/text.png is not recognized as a PNG file\n",
     "vantor: data/text.png: no PNG signature\n",
     "File data/text.png is not recognized as a PNG file\nvantor: data/text.png: no PNG signature\n"},
    {"episode 1;\ntexture a = LoadPNG('data/rgb.png');\ntexture b = LoadPNG('data/cut.png');\n", 255, "[process_file] color_type of input file must be PNG_COLOR_TYPE_RGBA (is 2)Error during read_image\n",
     "vantor: data/cut.png: the file ends early\n",
     "[process_file] color_type of input file must be PNG_COLOR_TYPE_RGBA (is 2)Error during read_image\nvantor: data/cut.png: the file ends early\n"},
    {"episode 1;\ntexture a = LoadPNG(data/dir);\n", 255, "Can't open PNG file: data/dir\n",
     "vantor: data/dir: not a regular file (a directory)\n",
     "Can't open PNG file: data/dir\nvantor: data/dir: not a regular file (a directory)\n"},
    {"texture a = LoadPNG('data/good.png');\nepisode 1;\ntexture e = LoadPNG( );\n", 255, "Error: texture definition outside of episode!\nepisode 0\nCan't open PNG file: \n",
     "vantor: : No such file or directory\n",
     "Error: texture definition outside of episode!\nepisode 0\nCan't open PNG file: \nvantor: : No such file or directory\n"},
    {"episode 1;\ntexture v = LoadAVI('data/missing.avi');\n", 255, "Error! Couldn't open file data/missing.avi\n",
     "vantor: data/missing.avi: No such file or directory\n",
     "Error! Couldn't open file data/missing.avi\nvantor: data/missing.avi: No such file or directory\n"},
    {"episode 1;\ntexture v = LoadAVI('data/tone.wav');\n", 255, "Error! No video streams found in data/tone.wav\n",
     "vantor: data/tone.wav: no video stream\n",
     "Error! No video streams found in data/tone.wav\nvantor: data/tone.wav: no video stream\n"},
    {"episode 1;\ntexture v = LoadAVI('data/text.png');\n", 255, "Error! Not enough memory for video data/text.png\nFMOD error! (22) File not found. \n",
     "vantor: data/text.png: out of memory for its pictures\nvantor: data/music.mp3: No such file or directory\n",
     "Error! Not enough memory for video data/text.png\nvantor: data/text.png: out of memory for its pictures\nvantor: data/music.mp3: No such file or directory\nFMOD error! (22) File not found. \n"},
    {"set music = 'data/missing.mp3';\n", 255, "FMOD error! (22) File not found. \n",
     "vantor: data/missing.mp3: No such file or directory\n",
     "vantor: data/missing.mp3: No such file or directory\nFMOD error! (22) File not found. \n"},
    {"set music = 'data/notmusic.mp3';\nepisode 1;\ntexture a = LoadPNG('data/good.png');\ntexture b = LoadPNG('data/rgb.png');\n", 255, "[process_file] color_type of input file must be PNG_COLOR_TYPE_RGBA (is 2)FMOD error! (35) The file is not in an audio format that can be decoded. \n",
     "vantor: data/notmusic.mp3: not a sound format that can be decoded\n",
     "vantor: data/notmusic.mp3: not a sound format that can be decoded\n[process_file] color_type of input file must be PNG_COLOR_TYPE_RGBA (is 2)FMOD error! (35) The file is not in an audio format that can be decoded. \n"},
    {"set music = 'data/empty.mp3';\n", 255, "FMOD error! (21) End of file unexpectedly reached while trying to read essential data (truncated data?). \n",
     "vantor: data/empty.mp3: empty or cut short\n",
     "vantor: data/empty.mp3: empty or cut short\nFMOD error! (21) End of file unexpectedly reached while trying to read essential data (truncated data?). \n"},
    {"set music = data/dir;\n", 255, "FMOD error! (22) File not found. \n",
     "vantor: data/dir: not a regular file (a directory)\n",
     "vantor: data/dir: not a regular file (a directory)\nFMOD error! (22) File not found. \n"},
    {"set music = '';\n", 255, "FMOD error! (22) File not found. \n",
     "vantor: : No such file or directory\n",
     "vantor: : No such file or directory\nFMOD error! (22) File not found. \n"},
    {nullptr, 255, "Can't open data/demo.script, running on the built-in settings\nFMOD error! (22) File not found. \n",
     "vantor: data/demo.script: not a regular file (a directory)\nvantor: data/music.mp3: No such file or directory\n",
     "Can't open data/demo.script, running on the built-in settings\nvantor: data/demo.script: not a regular file (a directory)\nvantor: data/music.mp3: No such file or directory\nFMOD error! (22) File not found. \n"},
};

// All cases share one folder and differ only in data/demo.script, so each pass has to clear away
// what the previous one left there.
TEST(PlayerBadShows, SayTheSameLinesAndEndWithTheSameStatus) {
  std::string dir = makeShowFolder();
  for (const BadShow& c : badShows) {
    SCOPED_TRACE(c.script ? c.script : "(a folder as the script)");
    std::string script = dir + "/data/demo.script";
    // The old script may be a file or a folder, so both removals are tried and their results
    // ignored; on the first pass there is nothing to remove. A leftover folder would block writing
    // the next script, and a leftover file would make mkdir fail and the old script run again.
    rmdir(script.c_str());
    remove(script.c_str());
    if (c.script) {
      writeFile(script, c.script);
    } else {
      // With a folder in its place the script cannot be opened, so the player falls back to its
      // built-in settings and goes on until the default music is missing.
      mkdir(script.c_str(), 0755);
    }
    // The offscreen driver and no sound device: a show that gets past its
    // script opens its window and starts its music like anywhere else.
    const std::string env = "env -u DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 20 ";
    // If the player hangs, timeout ends it after 20 seconds with status 124, which fails the
    // status check instead of blocking the test.
    CommandRun run = runPlayer(dir, env + "PLAYER");
    // A second run, since the first keeps the two streams apart and loses their order. Standard
    // output is redirected before 2>&1, so both streams share one open file and neither overwrites
    // the other. The file is truncated on each run, so nothing carries over between cases.
    CommandRun both = runShellIn(dir, env + "'" + playerPath() + "' >both.txt 2>&1", dir);
    std::string together = readWholeFile(dir + "/both.txt");
    // EXPECT_ throughout, so a mismatch in one show does not keep the remaining ones from being
    // checked.
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(both.status, c.status);
    // The banner goes to standard output alone, so it is put before `out` and `both` but not
    // before `err`.
    EXPECT_EQ(run.out, std::string(playerBanner) + c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(together, std::string(playerBanner) + c.both);
  }
}

}  // namespace
