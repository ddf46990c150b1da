// The content check: the script run as the player runs it, statement by
// statement, with whatever the player would print caught and turned into a
// problem of that line; then every slot, the video and the music looked at
// for what the show needs of them. Nothing is drawn and nothing is played.
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "checkmedia.h"
#include "preview.h"
#include "script/script.h"
#include "textures/textures.h"
#include "timetext.h"
#include "video/video.h"

// One problem: the script line it belongs to (0: the content as a whole) and
// what to change.
struct Problem {
  uint32_t line;
  std::string text;
};

// What the check learns while the script runs; written by checkStatement.
struct CheckState {
  std::vector<Problem> problems;
  uint32_t slotLines[showRoleCount + 64];  // line that filled each slot (0: none)
  std::string slotPaths[showRoleCount + 64];
  bool slotFailed[showRoleCount + 64];     // its file stopped the player
  uint32_t musicLine;
};
static CheckState check;

static const int32_t trackedSlots = showRoleCount + 64;

static void addProblem(uint32_t line, const std::string& text) { check.problems.push_back({line, text}); }

// Runs one statement as the player does; returns what it printed and sets
// *stopped when it would have ended the player.
static const char* caughtStatement;
static void runCaughtStatement() { executeStatement(caughtStatement); }
static std::string runStatementCaught(const char* text, bool* stopped) {
  caughtStatement = text;
  return runCaught(runCaughtStatement, stopped);
}

// The path inside "( 'file' )" of a texture statement, quotes removed.
static std::string definitionPath(const char* text) {
  const char* open = strstr(text, "( ");
  const char* close = strrchr(text, ')');
  if (!open || !close || close < open + 2) return "";
  std::string path(open + 2, close);
  if (!path.empty() && path.back() == ' ') path.pop_back();
  if (!path.empty() && path.front() == '\'') path.erase(0, 1);
  if (!path.empty() && path.back() == '\'') path.pop_back();
  return path;
}

// One line the player printed, as a problem that says what to change.
static void reportPlayerLine(uint32_t line, const std::string& said) {
  static const struct {
    const char* start;
    const char* advice;
  } known[] = {
      {"Unknown command in demo.script: ", "the player ignores this statement; the commands are set, episode, texture and script"},
      {"Unknown variable name: ", "the player ignores this setting; the variables are scrX, scrY and music"},
      {"Error: texture definition outside of episode!", "the player ignores this texture; put 'episode 1;' before it"},
      {"episode ", nullptr},  // the second line of the message above
      {"Error in texture definition!", "the slot stays empty; write texture NAME = LoadPNG('file.png');"},
      {"Invalid procedure init function!", "the slot stays empty; the functions are LoadPNG and LoadAVI"},
      {"Error: scrX should be integer!", "write scrX as plain decimal digits"},
      {"Error: scrY should be integer!", "write scrY as plain decimal digits"},
      {"[process_file] color_type", nullptr},  // reported with the picture's own check
  };
  for (const auto& k : known) {
    if (said.compare(0, strlen(k.start), k.start) != 0) continue;
    if (k.advice) addProblem(line, "\"" + said + "\": " + k.advice);
    return;
  }
  addProblem(line, "the player says \"" + said + "\"");
}

// The statement callback: runs the statement and notes what it did.
static int checkStatement(const char* text) {
  uint32_t line = statementLine;
  int32_t lastBefore = textureTable.lastIndex;
  const char* musicBefore = demoSettings.music;
  bool stopped = false;
  std::string said = runStatementCaught(text, &stopped);

  int32_t slot = textureTable.lastIndex;
  if (slot > lastBefore && slot < trackedSlots) {
    check.slotLines[slot] = line;
    check.slotPaths[slot] = definitionPath(text);
    check.slotFailed[slot] = stopped;
  }
  if (demoSettings.music != musicBefore) check.musicLine = line;

  // Cut what was said into lines; a message without a line end runs into the next.
  size_t from = 0;
  std::vector<std::string> lines;
  while (from < said.size()) {
    size_t end = said.find('\n', from);
    if (end == std::string::npos) end = said.size();
    if (end > from) lines.push_back(said.substr(from, end - from));
    from = end + 1;
  }
  if (stopped) {
    std::string all;
    for (const std::string& l : lines) all += (all.empty() ? "" : " ") + l;
    addProblem(line, "the player stops here with an error: \"" + all + "\"; fix or replace the file");
    return 0;
  }
  for (const std::string& l : lines) reportPlayerLine(line, l);
  return 0;
}

// ---- the slots -------------------------------------------------------------

static bool isPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

static std::string sizeText(int32_t w, int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// The checks of one picture slot.
static void checkPictureSlot(int32_t i, const TextureSlot& slot, uint32_t line, const std::string& path) {
  std::string where = "slot " + std::to_string(i) + " (" + slotRoleName(i) + "): " + path;
  if (i == 0) addProblem(line, where + " is a picture; the backdrop then stands still; name a video (LoadAVI) on this line");
  if (!isPowerOfTwo(slot.width) || !isPowerOfTwo(slot.height))
    addProblem(line, where + " is " + sizeText(slot.width, slot.height) +
                         "; OpenGL 1.1 drivers need power-of-two sizes (such as 256, 512, 1024); scale it");
  if (i >= 1 && i <= 3 && slot.width != slot.height)
    addProblem(line, where + " is " + sizeText(slot.width, slot.height) + "; slides are drawn on a square, so make it square");
  PngHeader header;
  if (readPngHeaderOnly(path.c_str(), &header) && (header.bitDepth != 8 || !header.rgba))
    addProblem(line, where + " is " + header.kindText + ", not 8-bit RGBA; the player converts it with a warning; save it as 8-bit RGBA");
  if (i >= 5 && i <= 11) {
    double contrast = captionContrast(slot.pixels, slot.width, slot.height);
    if (contrast < minCaptionContrast) {
      char text[64];
      snprintf(text, sizeof text, "%.2f:1", contrast);
      addProblem(line, where + ": its strongest pixel reaches only " + text +
                           " over the warm ground at a third of opacity (2:1 wanted); make the text darker and opaque");
    }
  }
}

// The checks of one video slot; fills `size` with what the table shows.
static void checkVideoSlot(int32_t i, const TextureSlot& slot, uint32_t line, const std::string& path,
                           std::string* size) {
  std::string where = "slot " + std::to_string(i) + " (" + slotRoleName(i) + "): " + path;
  VideoProbe probe;
  probeVideoFile(path.c_str(), &probe);
  char text[128];
  snprintf(text, sizeof text, "%s, %lld pictures (%.1f s of show)", sizeText(slot.width, slot.height).c_str(),
           (long long)probe.pictures, probe.pictures * 0.040);
  *size = text;
  if (i != 0) {
    addProblem(line, where + " is a video in a picture's role; the show draws " + emptyRoleEffect(i) +
                         "; name a PNG picture (LoadPNG) on this line");
    return;
  }
  if (!probe.decodes) {
    addProblem(line, where + ": no picture could be decoded (" + probe.why + "); convert it, e.g. to MPEG-4 in AVI");
    return;
  }
  if (!isPowerOfTwo(slot.width) || !isPowerOfTwo(slot.height))
    addProblem(line, where + " is " + sizeText(slot.width, slot.height) +
                         "; OpenGL 1.1 drivers need power-of-two sizes; scale it (such as 512x512)");
  int64_t needed = backdropLastUseMs / 40 + 1;
  if (probe.pictures < needed) {
    char t[16];
    formatTimeMs((int32_t)(probe.pictures * 40), t, sizeof t);
    addProblem(line, where + " has " + std::to_string(probe.pictures) + " pictures and stands still from " + t +
                         "; the backdrop shows it up to 02:35.999 (" + std::to_string(needed) +
                         " pictures at 25 per second of show); make it longer");
  }
}

// Prints the table row of slot i and runs its checks.
static void checkSlot(int32_t i) {
  const TextureSlot& slot = textureTable.slots[i];
  uint32_t line = i < trackedSlots ? check.slotLines[i] : 0;
  std::string path = i < trackedSlots ? check.slotPaths[i] : "";
  bool failed = i < trackedSlots && check.slotFailed[i];
  std::string kind = slot.kind == Video ? "video" : "picture";
  std::string size = sizeText(slot.width, slot.height);
  bool empty = slot.kind == Image && !slot.pixels;
  if (failed) {
    size = "(stops the player)";
  } else if (empty) {
    kind = "empty";
    size = "-";
    if (i < showRoleCount)
      addProblem(line, "slot " + std::to_string(i) + " (" + slotRoleName(i) + ") stays empty; the show draws " +
                           emptyRoleEffect(i));
  } else if (slot.kind == Video) {
    checkVideoSlot(i, slot, line, path, &size);
  } else if (i < showRoleCount) {
    checkPictureSlot(i, slot, line, path);
  }
  printf("%5u %5d  %-20s %-28s %-8s %s\n", line, i, slotRoleName(i), path.c_str(), kind.c_str(), size.c_str());
}

// Problems of the number of textures: empty roles at the end, unused extras.
static void checkSlotCount() {
  int32_t count = textureTable.lastIndex + 1;
  for (int32_t i = count; i < showRoleCount; i++)
    addProblem(0, "only " + std::to_string(count) + " of the show's 21 textures: slot " + std::to_string(i) + " (" +
                      slotRoleName(i) + ") stays empty and the show draws " + emptyRoleEffect(i) +
                      "; add a texture line for it");
  if (count > showRoleCount) {
    uint32_t firstExtra = check.slotLines[showRoleCount];
    addProblem(firstExtra, std::to_string(count - showRoleCount) +
                               " texture(s) beyond the show's 21 roles, from this line on, are loaded but never shown; remove them");
  }
}

// The music: it must decode, and last past the show's end.
static void checkMusic() {
  const char* path = demoSettings.music;
  MusicProbe probe;
  probeMusicFile(path, &probe);
  uint32_t line = check.musicLine;
  if (!probe.decodes) {
    addProblem(line, std::string("music ") + path + " cannot be played (" + probe.why +
                         "); the player stops at start-up; name a file FFmpeg decodes (MP3, Ogg, WAV, FLAC)");
  } else if (probe.seconds * 1000 < 174000) {
    char text[160];
    snprintf(text, sizeof text, "music %s lasts %.1f s, less than the show's 174 s; ", path, probe.seconds);
    addProblem(line, std::string(text) + "the music then loops and the show never ends by itself; use a longer piece");
  }
  if (probe.decodes) printf("music %s: %.1f s\n", path, probe.seconds);
}

// The screen size as the player uses it: a negative side makes no window (the
// player stops at start-up with status 1); a side of 0 makes a window of the
// display's size on that side, but the show is drawn into a viewport
// of the size given, 0 pixels, so nothing of it is seen.
static void checkScreenSize() {
  int32_t x = demoSettings.scrX, y = demoSettings.scrY;
  std::string size = "the screen size " + sizeText(x, y);
  const char* fix = "; set scrX and scrY to a size such as 800 and 600";
  if (x < 0 || y < 0)
    addProblem(0, size + " cannot open a window: the player stops at start-up (\"Couldn't create a surface\", status 1)" + fix);
  else if (x == 0 || y == 0)
    addProblem(0, size + " opens a window as " + (x == 0 ? "wide" : "high") + " as the display, but the show is drawn 0 pixels " +
                      (x == 0 ? "wide" : "high") + ": nothing of it is seen" + fix);
}

int runContentCheck(const PreviewOptions* o) {
  check = CheckState{};
  av_log_set_level(AV_LOG_FATAL);  // the decoders' remarks are not problems of the show; each file gets one line
  printf("Content check of %s\n\n", o->scriptPath);
  char why[256];
  if (!runScriptFile(o->scriptPath, checkStatement, why, sizeof why)) {
    printf("%s: %s; the player then runs on the built-in settings with no textures\n", o->scriptPath, why);
    return 1;
  }
  printf("screen %dx%d\n", demoSettings.scrX, demoSettings.scrY);
  checkScreenSize();
  checkMusic();
  printf("\n line  slot  %-20s %-28s %-8s %s\n", "role", "file", "kind", "size");
  for (int32_t i = 0; i <= textureTable.lastIndex; i++) checkSlot(i);
  checkSlotCount();

  if (check.problems.empty()) {
    printf("\nNo problems found.\n");
    return 0;
  }
  printf("\n%zu problem%s:\n", check.problems.size(), check.problems.size() == 1 ? "" : "s");
  std::stable_sort(check.problems.begin(), check.problems.end(),
                   [](const Problem& a, const Problem& b) { return a.line < b.line; });
  for (const Problem& p : check.problems) {
    if (p.line) printf("%s:%u: %s\n", o->scriptPath, p.line, p.text.c_str());
    else printf("%s: %s\n", o->scriptPath, p.text.c_str());
  }
  return 1;
}
