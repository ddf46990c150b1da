// The player binary end to end under the virtual X server: output, keys, exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "hostilemusic.h"
#include "run_player.h"
#include "soundlib/soundlib.h"
#include "support.h"

namespace {

// A data folder with a script naming `musicFile` and a 5 s tone as data/music.wav.
std::string makeShowDir(const std::string& tag, const std::string& musicFile) {
  std::string dir = makeTempDir(tag);
  mkdir((dir + "/data").c_str(), 0755);
  writeFile(dir + "/data/demo.script", "set music = '" + musicFile + "';\n");
  writeToneWav(dir + "/data/music.wav", 5.0);
  return dir;
}

TEST(Player, EscapeEndsTheShowWithTheExactOutputAndStatusZero) {
  std::string dir = makeShowDir("escape", "data/music.wav");
  CommandRun run = runPlayer(dir,
                            "(SDL_AUDIODRIVER=dummy timeout 60 PLAYER & pid=$!;"
                            " for i in $(seq 1 200); do grep -q Running out.txt && break; sleep 0.1; done;"
                            " sleep 0.5; xdotool key Escape; wait $pid)");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(playerBanner) + "Running...\nDemo finished..\n\n");
}

// A screen size the player cannot use: a sign is no digit, so -800 is read
// as -1 (its message, the script goes on) and no window can be made; 0 makes
// a window as wide as the display and the show runs, drawn 0 pixels wide.
TEST(Player, ScreenSizesOfZeroAndBelow) {
  std::string dir = makeShowDir("negative", "data/music.wav");
  writeFile(dir + "/data/demo.script", "set scrX = -800;\nset music = 'data/music.wav';\n");
  CommandRun run = runPlayer(dir, "SDL_AUDIODRIVER=dummy timeout 60 PLAYER");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, std::string(playerBanner) + "Error: scrX should be integer!");
  EXPECT_EQ(run.err.rfind("Couldn't create a surface: ", 0), 0u) << run.err;

  dir = makeShowDir("zero", "data/music.wav");
  writeFile(dir + "/data/demo.script", "set scrX = 0;\nset music = 'data/music.wav';\n");
  run = runPlayer(dir,
                  "(SDL_AUDIODRIVER=dummy timeout 60 PLAYER & pid=$!;"
                  " for i in $(seq 1 200); do grep -q Running out.txt && break; sleep 0.1; done;"
                  " sleep 0.5; xdotool key Escape; wait $pid)");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(playerBanner) + "Running...\nDemo finished..\n\n");
}

TEST(Player, MissingMusicIsFatal) {
  std::string dir = makeShowDir("nomusic", "data/none.mp3");
  CommandRun run = runPlayer(dir, "SDL_AUDIODRIVER=dummy timeout 20 PLAYER");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, std::string(playerBanner) + "FMOD error! (22) File not found. \n");
}

TEST(Player, SdlStartUpFailureExitsOne) {
  // With the x11 driver forced and no display, SDL cannot start (left alone,
  // SDL would fall back to an offscreen driver).
  std::string dir = makeShowDir("nosdl", "data/music.wav");
  CommandRun run = runPlayer(dir, "env -u DISPLAY SDL_VIDEODRIVER=x11 timeout 60 PLAYER");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, playerBanner);
  EXPECT_EQ(run.err.rfind("Could not initialize SDL: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
}

TEST(Player, ScriptMessagesComeBeforeTheWindowExactly) {
  struct Case {
    const char* script;
    int status;
    const char* printed;  // after the banner
  };
  const Case cases[] = {
      // SDL is made to fail (x11 forced, no display), so each run ends right after the script.
      {"set scrX = 800 ;\nset fps = 60;\nScript;\ntexture a = LoadPNG('a.png');\nepisode 1;\n"
       "texture sp = LoadPNG ('a.png');\ntexture x = LoadPNG 'a.png';\n",
       1,
       "Error: scrX should be integer!Unknown variable name: fps\n"
       "Unknown command in demo.script: Script\n"
       "Error: texture definition outside of episode!\nepisode 0\n"
       "Invalid procedure init function!\n"
       "Error in texture definition!\n"},
      {"set scrY = 600;\nset scrX 800;\nset scrY = 1;\n", 255, "Error in demo.script at line: set scrX 800\n"},
      {"episode 1;\ntexture logo = LoadPNG('data/missing.png');\n", 255,
       "Can't open PNG file: data/missing.png\n"},
  };
  for (const Case& c : cases) {
    std::string dir = makeTempDir("scriptout");
    mkdir((dir + "/data").c_str(), 0755);
    writeFile(dir + "/data/demo.script", c.script);
    CommandRun run = runPlayer(dir, "env -u DISPLAY SDL_VIDEODRIVER=x11 timeout 60 PLAYER");
    EXPECT_EQ(run.status, c.status) << c.script;
    EXPECT_EQ(run.out, std::string(playerBanner) + c.printed) << c.script;
  }
}

// Whatever the music file is, the player ends within seconds with the
// library's line, status 255 and a line on standard error naming the file.
TEST(Player, HostileMusicEndsWithTheLibrarysLineQuickly) {
  std::string dir = makeShowDir("hostile", "data/music.wav");
  for (const HostileMusic& c : makeHostileMusic(dir + "/data")) {
    if (c.codes == std::vector<int>{0}) continue;  // it plays
    std::string music = c.name[0] == '/' ? c.name : "data/" + std::string(c.name);
    writeFile(dir + "/data/demo.script", "set music = '" + music + "';\n");
    auto start = std::chrono::steady_clock::now();
    CommandRun run = runPlayer(dir, "SDL_AUDIODRIVER=dummy timeout 30 PLAYER");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0) << c.name;
    EXPECT_EQ(run.status, 255) << c.name;
    bool known = false;
    for (int code : c.codes)
      known = known || run.out == std::string(playerBanner) + "FMOD error! (" + std::to_string(code) + ") " +
                                     sndResultText(code) + "\n";
    EXPECT_TRUE(known) << c.name << " printed " << run.out;
    std::string named = "vantor: " + music + ": " + (c.reason ? c.reason : "");
    EXPECT_NE(run.err.find(named), std::string::npos) << c.name << " said " << run.err;
  }
}

// Left to itself, SDL falls back to an offscreen driver without a display
// and the show would play to nobody for three minutes: it ends at once
// instead, with status 1 and the line. A driver asked for by name still runs.
TEST(Player, NoDisplayMeansNoShow) {
  std::string dir = makeShowDir("nodisplay", "data/music.wav");
  CommandRun run = runPlayer(dir, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 PLAYER");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, playerBanner);
  EXPECT_NE(run.err.find("Could not initialize SDL: no display (DISPLAY is not set)"), std::string::npos) << run.err;
  std::string preview = std::string(getenv("VANTOR_BINARY_DIR")) + "/vantor-preview";
  run = runShellIn(dir, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 20 '" +
                            preview + "' --paused OUTPUT", dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Could not initialize SDL: no display (DISPLAY is not set)"), std::string::npos) << run.err;
  // Asked for by name, the offscreen driver plays, until the timeout's SIGTERM ends the show.
  run = runPlayer(dir,
                  "(env -u DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 PLAYER & pid=$!;"
                  " for i in $(seq 1 300); do grep -q Running out.txt && break; sleep 0.1; done;"
                  " sleep 0.5; kill -TERM $pid; wait $pid)");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(playerBanner) + "Running...\nDemo finished..\n\n");
}

// --help and --version answer and end; any other argument is said once and
// the show goes on (here to SDL, which cannot start without a display).
TEST(Player, HelpVersionAndStrayArguments) {
  std::string dir = makeShowDir("args", "data/music.wav");
  CommandRun run = runPlayer(dir, "PLAYER --help");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: vantor\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Exit status"), std::string::npos);
  run = runPlayer(dir, "PLAYER --version");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "vantor " VANTOR_VERSION "\n");
  EXPECT_EQ(run.err, "");
  for (const char* args : {"--fullscreen", "-x 800 600"}) {
    run = runPlayer(dir, std::string("env -u DISPLAY SDL_VIDEODRIVER=x11 timeout 20 PLAYER ") + args);
    EXPECT_EQ(run.status, 1) << args;
    EXPECT_EQ(run.out, playerBanner) << args;
    std::string first = run.err.substr(0, run.err.find('\n') + 1);
    EXPECT_EQ(first.rfind("vantor: the show takes no options; ignoring '", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Could not initialize SDL"), std::string::npos) << run.err;
  }
}

}  // namespace
