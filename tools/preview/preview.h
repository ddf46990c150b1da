// preview: the show makers' workbench. Plays the show in a window from any
// time, with pause, seek, frame steps, a loop and live reload of the script
// and its files; or, with --check, reads the script as the player does and
// lists every problem of the content without opening a window or a sound
// device.
//
// The preview drives the player's own subsystems (script, texture table,
// video stream, renderer) through the one frame step; the player itself
// stays exactly as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/timeline.h"  // the slots' roles and their windows

// The command line, checked. A size of 0 x 0 stands for the script's size;
// a loop with loopEndMs < 0 is no loop.
struct PreviewOptions {
  const char* scriptPath;
  int32_t startMs;
  bool paused;
  bool fullscreen;
  bool check;
  int32_t width;
  int32_t height;
  int32_t loopStartMs;
  int32_t loopEndMs;
  bool json = false;  // --check's problems as JSON lines
};

constexpr int32_t maxPreviewSize = 16384;
constexpr const char defaultScriptPath[] = "data/demo.script";

// ---- options.cpp ----
// Reads the command line into `options`; 1 when --help or --version printed
// their text, 0 when the options are good; bad options end with status 2.
int parsePreviewOptions(int argc, char** argv, PreviewOptions* options);
// Prints "vantor-preview: <message>" on standard error and ends with status 2.
[[noreturn]] void failUsage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- check.cpp ----
// One problem of the content: the script line it is on, or the last line
// before the place it concerns (0 only for a script that cannot be read),
// and what to change. A warning does not make the check fail.
struct CheckProblem {
  uint32_t line;
  std::string text;
  bool warning;
};
// One row of the check's table of roles: a slot as the script filled it.
struct CheckRow {
  uint32_t line;          // the texture line that filled it (0: none)
  int32_t slot;
  std::string file;
  std::string kind;       // "picture", "video" or "empty"
  std::string size;       // "1024x512", a video's pictures, "-", "(stops the player)"
  bool undecodable;       // a video no picture of which came out of the decoder
};
struct CheckReport {
  bool readable;                         // the script could be read
  bool stopped;                          // a statement would have stopped the player
  CheckProblem stop;                     // the problem named for the first such statement
  std::vector<CheckProblem> problems;    // sorted by line
  std::vector<std::string> namedFiles;   // the files the texture statements name
  int32_t screenX = 0, screenY = 0;      // the screen size the script sets
  double musicSeconds = -1;              // the music's length; < 0 when it does not decode (or was not probed)
  std::vector<CheckRow> rows;            // the table of roles, slot by slot
};
// Reads the script at `path` for its structure and runs it as the player
// does, into the texture table and the settings as they stand (the caller
// starts them afresh), then looks at the slots, the video and the music.
// The report holds the table of roles by script line; with `printTable` it
// is printed on standard output with the screen size and the music's length.
void checkContent(const char* path, bool printTable, CheckReport* report);
// The script `bytes` beyond the memory budget, as the player judges it before
// loading a single file (from what the files declare): true, with the one
// problem the check names for it, and the files it measured added to `files`.
bool overBudgetProblem(const std::string& bytes, CheckProblem* problem, std::vector<std::string>* files);
// "SCRIPT:LINE: text" ("SCRIPT: text" without a line; "warning: " before a warning's text).
std::string problemText(const char* path, const CheckProblem& problem);
// The content check: the table of roles by script line and every problem
// found, on standard output (with options->json only the problems, one JSON
// object a line). Returns the exit status: 0 clean (warnings allowed), 1 problems.
int runContentCheck(const PreviewOptions* options);

// ---- checkmessages.cpp ----
// A script starting with a UTF-8 byte-order mark: the first statement's
// problem names the mark as its cause (or one problem at line 1 says it).
void foldByteOrderMark(const std::string& bytes, std::vector<CheckProblem>* problems);
// For a file the player cannot find where it runs but that lies beside the
// script: "; paths in the script are relative to ... write 'DIR/FILE'"; else "".
std::string relativeToScriptHint(const char* scriptPath, const std::string& file);

// ---- checkjson.cpp ----
// A problem as one line of JSON: {"file": SCRIPT, "line": LINE or null,
// "text": the text after "SCRIPT:LINE: ", "warning": true or false}. Bytes
// that are not UTF-8 come out as U+FFFD.
std::string problemJson(const char* path, const CheckProblem& problem);

// ---- roles.cpp ----
constexpr int32_t showRoleCount = showSlotCount;  // slots 0..20 are the show's roles
// What the show does with slot `slot` ("video backdrop", "slide 1", ...).
const char* slotRoleName(int32_t slot);
// What the show draws for the role while its slot stays empty.
const char* emptyRoleEffect(int32_t slot);
// When the role of `slot` is on screen: "0:03-0:10.5", "0:30-end", two
// windows for the backdrop; "never" beyond the show's roles.
const char* slotOnScreen(int32_t slot);
// The picture shapes the role shows without stretching them: "1:1", "4:3 or 2:1", "any".
const char* slotShapeText(int32_t slot);
// A picture's shape as the check names it: "2:1 (1024x512)", "1.78:1 (1366x768)".
std::string pictureShapeText(int32_t width, int32_t height);
// "" when a width x height picture suits the role of `slot` (within a tenth
// of one of its shapes); else what is wrong and what to do, from "is ...".
std::string roleShapeMismatch(int32_t slot, int32_t width, int32_t height);
// The video must reach backdropLastUseMs (common/timeline.h).

// ---- window.cpp ----
// The window and the keys, until Escape or the window closes; returns the
// exit status.
int runPreviewWindow(const PreviewOptions* options);

// The preview's state; written by the window's passes, read by tests.
struct PreviewState {
  int32_t timeMs;         // demo time of the frame on screen
  bool paused;
  int32_t loopStartMs;    // the loop, when loopEndMs >= 0
  int32_t loopEndMs;
  uint32_t anchorTicks;   // while playing without music: timeMs = anchorMs + ticks - anchorTicks
  int32_t anchorMs;
  bool onTicks;           // the music started over before the show's end: the machine's clock leads until a seek
  bool fullscreen;
  bool quit;
  char problem[512];      // the last reload's problem ("" when it loaded)
  char checkProblem[512]; // the first problem of the check on the content shown ("" for none)
  uint32_t problemCount;  // problems (and warnings) of the check on the content shown
  bool dropHeld;          // the last reload was held back: it would have dropped every texture
  char title[1200];       // the window title as last set
};
extern PreviewState preview;

// The frame rate seeks and frame steps count in (the capture tool's default).
constexpr int32_t previewFps = 60;

// Opens the window and brings the show to the start time; false after a
// message when the window cannot be had.
bool startPreview(const PreviewOptions* options);
// One pass: events, reload, clock, and a frame when one is due; false once
// the user quits.
bool runPreviewPass();
// Brings the show to demo time t exactly (as a capture at previewFps) and draws it.
void seekPreview(int32_t t, const char* what);

// ---- for tests ----
extern uint32_t (*previewTicks)();    // the clock of playback (SDL_GetTicks)
extern void (*previewBeforeSwap)();   // runs after each frame is drawn, before the swap

// ---- overlay.cpp ----
// Draws the time t ("MM:SS.mmm", and a pause sign when paused) in the top
// left corner of a width x height picture, over a dark box; every GL state
// it touches is put back. Full screen has no title to show the time in.
void drawTimeOverlay(int32_t width, int32_t height, int32_t t, bool paused);

// ---- content.cpp ----
// Loads the script and its files through the content check. A script that
// cannot be read, or a file that would stop the player, keeps the content
// loaded before (none at the start) and sets preview.problem; true when
// everything loaded. A script that names none of the texture files of the
// content before is held back the same way (preview.dropHeld) unless
// `dropConfirmed`. Either way previewProblems holds every problem the
// check found, as "SCRIPT:LINE: text" lines.
bool loadPreviewContent(const char* scriptPath, bool dropConfirmed = false);
extern std::vector<std::string> previewProblems;  // written by loadPreviewContent; read by the window
// Starts watching the script and every file it names (inotify); a change
// makes previewContentChanged() true once, a little after it settles.
void watchPreviewContent(const char* scriptPath);
bool previewContentChanged();

// ---- music.cpp ----
// Opens the sound output (the library's silent one without a device); false
// after a line saying so when there is none: the show then runs on the
// machine's clock.
bool openPreviewMusic();
// Loads the music at `path`, paused at its start, in place of the one
// before; a music that fails keeps the one before and sets preview.problem.
bool loadPreviewMusic(const char* path);
// Moves the music to demo time t (the music's own position: the show starts
// with it), paused or playing.
void seekPreviewMusic(int32_t t, bool paused);
void closePreviewMusic();
// The playing music's position in ms; false while no music plays. Tests put
// a clock of their own here.
extern bool (*previewMusicPosition)(uint32_t* ms);
