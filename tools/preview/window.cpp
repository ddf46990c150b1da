// The preview window: the show drawn by the one frame step at the time of a
// clock that pauses, seeks, steps and loops; keys, title and one line on
// standard output for each pause, seek and reload.
#include <GL/gl.h>
#include <SDL.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "common/quit.h"
#include "common/timeline.h"
#include "preview.h"
#include "render/render.h"
#include "runtime/framestep.h"
#include "runtime/runtime.h"
#include "runtime/showseek.h"
#include "script/script.h"
#include "common/timetext.h"

PreviewState preview;  // written by the passes below; read by tests
static uint32_t sdlTicks() { return SDL_GetTicks(); }
uint32_t (*previewTicks)() = sdlTicks;     // tests put a clock of their own here
void (*previewBeforeSwap)() = nullptr;     // tests read the frame here

static const char* scriptPath;     // the script the preview shows
static SDL_Surface* screen;        // the window

// The time being typed after G, until Enter or Escape.
static bool typingTime;
static char typedTime[16];

// Steps of the keys, in ms of demo time.
static const int32_t smallSeekMs = 1000;
static const int32_t largeSeekMs = 10000;

// ---- the clock and the frames -----------------------------------------------

// Draws the frame at preview.timeMs and shows it.
static void drawPreviewFrame() {
  drawShowFrame(preview.timeMs);
  // Full screen has no title bar: the time goes into the picture's corner.
  if (preview.fullscreen) drawTimeOverlay(screen->w, screen->h, preview.timeMs, preview.paused);
  if (previewBeforeSwap) previewBeforeSwap();
  SDL_GL_SwapBuffers();
}

// Prints one line: what happened and the time it happened at.
static void report(const char* what, int32_t t) {
  char time[32];
  formatTimeMs(t, time, sizeof time);
  printf("%s %s\n", what, time);
  fflush(stdout);
}

// Sets the window title: time, section, paused and loop state, and the last problem.
static void updateTitle() {
  char time[32], section[48], loop[96] = "";
  formatTimeMs(preview.timeMs, time, sizeof time);
  nameShowSection(preview.timeMs, section, sizeof section);
  if (preview.loopEndMs >= 0) {
    char a[32], b[32];
    formatTimeMs(preview.loopStartMs, a, sizeof a);
    formatTimeMs(preview.loopEndMs, b, sizeof b);
    snprintf(loop, sizeof loop, "  loop %s-%s", a, b);
  }
  // The problem that kept the last content, else the check's first one.
  const char* problem = preview.problem[0] ? preview.problem : preview.checkProblem;
  char more[48] = "";
  if (preview.problemCount > 1 && !preview.problem[0])
    snprintf(more, sizeof more, " (and %u more)", preview.problemCount - 1);
  char title[sizeof preview.title], typing[64] = "";
  if (typingTime) snprintf(typing, sizeof typing, "go to %s_ (Enter; Escape cancels)  ", typedTime);
  snprintf(title, sizeof title, "%s%s  %s%s%s%s%s%s - vantor-preview", typing, time, section,
           preview.paused ? "  paused" : "", loop, problem[0] ? "  PROBLEM: " : "", problem, more);
  if (strcmp(title, preview.title) == 0) return;
  memcpy(preview.title, title, sizeof title);
  SDL_WM_SetCaption(preview.title, "vantor-preview");
}

// The playing clock starts again from the time on screen, and the music from there.
static void anchorClock() {
  preview.anchorTicks = previewTicks();
  preview.anchorMs = preview.timeMs;
  preview.onTicks = false;
  seekPreviewMusic(preview.timeMs, preview.paused);
}

// The time of the playing clock: the music's position, as in the player
// (the music starts with the show, so its position is the demo time), or
// the machine's clock without music or once a shorter music started over.
static int64_t playingTime() {
  uint32_t music = 0;
  if (!preview.onTicks && previewMusicPosition(&music)) {
    if ((int64_t)music >= preview.anchorMs) return music;
    preview.onTicks = true;  // started over: the picture goes on by itself
    preview.anchorTicks = previewTicks();
    preview.anchorMs = preview.timeMs;
  }
  return (int64_t)preview.anchorMs + (uint32_t)(previewTicks() - preview.anchorTicks);
}

static int32_t clampTime(int64_t t) { return (int32_t)(t < 0 ? 0 : t > showEndMs ? showEndMs : t); }

void seekPreview(int32_t t, const char* what) {
  preview.timeMs = clampTime(t);
  seekShow(preview.timeMs, previewFps);
  drawPreviewFrame();
  anchorClock();
  if (what) report(what, preview.timeMs);
  updateTitle();
}

// Demo time of frame j of the previewFps grid.
static int32_t gridTime(int64_t j) { return (int32_t)(j * 1000 / previewFps); }

// The frame of the previewFps grid one step after (+1) or before (-1) the
// time on screen.
static int32_t frameStep(int32_t direction) {
  int64_t j = (int64_t)preview.timeMs * previewFps / 1000;  // the last frame at or before now
  while (j > 0 && gridTime(j) > preview.timeMs) j--;
  while (gridTime(j + 1) <= preview.timeMs) j++;
  if (direction > 0) return clampTime(gridTime(j + 1));
  return clampTime(gridTime(gridTime(j) < preview.timeMs ? j : j - 1));
}

// While playing: the time of the clock, wrapped at the loop's end and held
// at the show's end.
static void advancePlayback() {
  int64_t t = playingTime();
  if (preview.loopEndMs >= 0 && t > preview.loopEndMs) {
    seekPreview(preview.loopStartMs, "loop to");
    return;
  }
  if (t > showEndMs) {
    preview.timeMs = showEndMs;
    preview.paused = true;
    seekPreview(showEndMs, "paused at");
    return;
  }
  preview.timeMs = (int32_t)t;
  drawPreviewFrame();
  updateTitle();
}

// ---- content -------------------------------------------------------------------

// Prints the check's problems of the content, one a line.
static void sayProblems() {
  for (const std::string& p : previewProblems) printf("%s\n", p.c_str());
}

static const char* plural(size_t n) { return n == 1 ? "" : "s"; }

// Reloads the script and its files at the time on screen; a failure keeps
// what was there. A script that would drop every texture is held back
// too, until R has been pressed twice for it (`byKey`: this reload is an R
// press). Every reload says how it went and how many problems the check
// finds; each list of problems is printed once, until it changes.
static void reloadContent(bool byKey) {
  static std::string lastSaid;  // the outcome and problems last printed
  static int heldPresses = 0;   // R presses that met a reload held back for dropping every texture
  bool loaded = loadPreviewContent(scriptPath, byKey && heldPresses >= 1) && loadPreviewMusic(demoSettings.music);
  heldPresses = !loaded && preview.dropHeld ? heldPresses + (byKey ? 1 : 0) : 0;
  std::string said = loaded ? std::string() : preview.problem;
  for (const std::string& p : previewProblems) said += "\n" + p;
  bool same = said == lastSaid;
  lastSaid = said;
  char time[32];
  formatTimeMs(preview.timeMs, time, sizeof time);
  size_t count = previewProblems.size();
  if (loaded && count == 0) {
    printf("reloaded at %s\n", time);
  } else if (loaded && same) {
    printf("reloaded at %s, with the same %zu problem%s as before\n", time, count, plural(count));
  } else if (loaded) {
    printf("reloaded at %s, with %zu problem%s:\n", time, count, plural(count));
    sayProblems();
  } else if (!same) {
    printf("reload failed at %s, keeping the last good content: %s\n", time, preview.problem);
    if (count) printf("%zu problem%s of the script:\n", count, plural(count));
    sayProblems();
  }
  fflush(stdout);
  watchPreviewContent(scriptPath);
  seekPreview(preview.timeMs, nullptr);
}

// ---- keys ------------------------------------------------------------------------

// Pausing shows the frame of the time shown exactly, as a seek there does:
// a frame drawn while playing carries the state of the frames before it
// at the machine's pace, not at the 60 frames/s a still counts in.
static void togglePause() {
  preview.paused = !preview.paused;
  if (preview.paused) {
    seekPreview(preview.timeMs, "paused at");
    return;
  }
  anchorClock();
  report("playing from", preview.timeMs);
  updateTitle();
}

// A frame step pauses first when the show plays.
static void stepFrame(int32_t direction) {
  preview.paused = true;
  seekPreview(frameStep(direction), "frame at");
}

// ---- the typed time ---------------------------------------------------------

// G starts typing a time; Enter goes there, Escape gives up.
static void typeTime(SDLKey key, uint16_t unicode) {
  size_t n = strlen(typedTime);
  if (key == SDLK_ESCAPE) {
    typingTime = false;
    letEscapeQuit(true);
    puts("go to cancelled");
  } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
    typingTime = false;
    letEscapeQuit(true);
    int32_t t = 0;
    if (parseTimeMs(typedTime, showEndMs, &t)) {
      seekPreview(t, "go to");
      return;
    }
    printf("go to: '%s' is not a time of the show, such as 95000, 95s or 1:35\n", typedTime);
  } else if (key == SDLK_BACKSPACE) {
    if (n > 0) typedTime[n - 1] = 0;
  } else {
    char c = unicode > 0 && unicode < 128 ? (char)unicode : key < 128 ? (char)key : 0;
    if (key == SDLK_SEMICOLON && (SDL_GetModState() & KMOD_SHIFT)) c = ':';
    if (((c >= '0' && c <= '9') || c == ':' || c == '.' || c == 's') && n + 1 < sizeof typedTime) {
      typedTime[n] = c;
      typedTime[n + 1] = 0;
    }
  }
  fflush(stdout);
  updateTitle();
}

static void startTypingTime() {
  typingTime = true;
  letEscapeQuit(false);
  typedTime[0] = 0;
  puts("go to: type a time (95000, 95s or 1:35), then Enter");
  fflush(stdout);
  updateTitle();
}

static void setLoop(int32_t start, int32_t end) {
  preview.loopStartMs = start;
  preview.loopEndMs = end;
  char a[32], b[32];
  formatTimeMs(start, a, sizeof a);
  formatTimeMs(end, b, sizeof b);
  printf("loop %s-%s\n", a, b);
  fflush(stdout);
  updateTitle();
}

// F: full screen on or off, the picture drawn again at once (a paused one too).
static void toggleFullScreen() {
  if (!SDL_WM_ToggleFullScreen(screen)) return;
  preview.fullscreen = !preview.fullscreen;
  fitWindowToScreenMode(preview.fullscreen, screen->w, screen->h);
  startEscapeWatcher();  // an SDL may have made a new window for it
  seekPreview(preview.timeMs, nullptr);
}

static void handleKey(SDLKey key, uint16_t unicode) {
  if (typingTime) {
    typeTime(key, unicode);
    return;
  }
  switch (key) {
    case SDLK_ESCAPE: preview.quit = true; break;
    case SDLK_SPACE: togglePause(); break;
    case SDLK_LEFT: seekPreview(preview.timeMs - smallSeekMs, "seek to"); break;
    case SDLK_RIGHT: seekPreview(preview.timeMs + smallSeekMs, "seek to"); break;
    case SDLK_UP: seekPreview(preview.timeMs + largeSeekMs, "seek to"); break;
    case SDLK_DOWN: seekPreview(preview.timeMs - largeSeekMs, "seek to"); break;
    case SDLK_HOME: seekPreview(0, "seek to"); break;
    case SDLK_COMMA: stepFrame(-1); break;
    case SDLK_PERIOD: stepFrame(1); break;
    case SDLK_PAGEUP: seekPreview(previousSectionStart(preview.timeMs), "seek to"); break;
    case SDLK_PAGEDOWN: seekPreview(nextSectionStart(preview.timeMs), "seek to"); break;
    case SDLK_g: startTypingTime(); break;
    case SDLK_LEFTBRACKET:
      setLoop(preview.timeMs, preview.loopEndMs > preview.timeMs ? preview.loopEndMs : showEndMs);
      break;
    case SDLK_RIGHTBRACKET:
      setLoop(preview.loopEndMs >= 0 && preview.loopStartMs < preview.timeMs ? preview.loopStartMs : 0,
              preview.timeMs);
      break;
    case SDLK_BACKSLASH:
      preview.loopEndMs = -1;
      puts("loop off");
      fflush(stdout);
      updateTitle();
      break;
    case SDLK_r: reloadContent(true); break;
    case SDLK_f: toggleFullScreen(); break;
    default: break;
  }
}

// ---- the window ------------------------------------------------------------------

// The long steps' poll (a seek, the video's step, a large picture going to
// GL): the player's, except while a time is being typed, when Escape gives
// up the typing (the next pass does that) and only the window's close quits.
static void lookForPreviewQuit() {
  if (!typingTime) {
    lookForQuitEvents();
    return;
  }
  SDL_PumpEvents();
  SDL_Event closed;
  if (SDL_PeepEvents(&closed, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0) {
    askToQuit();
    wakeStopWatchdog();
  }
}

bool startPreview(const PreviewOptions* o) {
  scriptPath = o->scriptPath;
  preview = PreviewState{};
  typingTime = false;
  letEscapeQuit(true);
  preview.loopStartMs = o->loopStartMs;
  preview.loopEndMs = o->loopEndMs;
  preview.paused = o->paused;
  preview.fullscreen = o->fullscreen;
  loadPreviewContent(scriptPath);
  if (preview.problem[0]) printf("vantor-preview: %s\n", preview.problem);
  if (!previewProblems.empty()) printf("%zu problem%s of the content:\n", previewProblems.size(), plural(previewProblems.size()));
  sayProblems();
  int32_t width = o->width ? o->width : demoSettings.scrX;
  int32_t height = o->height ? o->height : demoSettings.scrY;
  if (width < 1 || height < 1 || width > maxPreviewSize || height > maxPreviewSize)
    failUsage("the script's screen size %dx%d cannot be shown; give --size WxH", width, height);

  if (initSdlOnDisplay(SDL_INIT_VIDEO | SDL_INIT_TIMER) < 0) {
    fprintf(stderr, "Could not initialize SDL: %s\n", sdlStartProblem());
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  screen = SDL_SetVideoMode(width, height, 32, SDL_OPENGL | (o->fullscreen ? SDL_FULLSCREEN : 0));
  if (!screen) {
    fprintf(stderr, "vantor-preview: cannot open a %dx%d window: %s\n", width, height, SDL_GetError());
    return false;
  }
  if (refuseScreenAboveGlLimits("vantor-preview", width, height) == -1) return false;
  if (o->fullscreen) fitWindowToScreenMode(true, width, height);
  glViewport(0, 0, width, height);
  // The renderer takes its aspect ratio from the screen size.
  setRenderScreenSize(width, height);
  if (openPreviewMusic() && !loadPreviewMusic(demoSettings.music))
    printf("vantor-preview: %s\n", preview.problem);
  SDL_EnableUNICODE(1);  // the typed time reads characters, whatever the keyboard
  watchPreviewContent(scriptPath);
  setQuitPoll(lookForPreviewQuit);  // a long seek or reload still sees Escape
  startEscapeWatcher();             // and so does a long GL call
  // A loop plays from its start, unless the start asked for lies within it.
  int32_t start = o->startMs;
  if (o->loopEndMs >= 0 && (start < o->loopStartMs || start > o->loopEndMs)) start = o->loopStartMs;
  seekPreview(start, preview.paused ? "paused at" : "playing from");
  return true;
}

bool runPreviewPass() {
  SDL_Event event;
  bool redrawPaused = false;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) preview.quit = true;
    // The window shown, moved or resized (as a window manager places a full
    // screen): a paused picture is drawn again, once the events are read.
    if (event.type == SDL_VIDEOEXPOSE || event.type == SDL_VIDEORESIZE || event.type == SDL_ACTIVEEVENT)
      redrawPaused = true;
    if (event.type == SDL_KEYDOWN) handleKey(event.key.keysym.sym, event.key.keysym.unicode);
  }
  if (quitAsked()) preview.quit = true;  // a stop signal, or Escape seen inside a long step
  if (preview.quit) return false;
  // A window manager may go on placing the window for a while after its
  // events: a paused picture is drawn again now and then for two seconds.
  static uint32_t windowEventTicks = 0, redrawnTicks = 0;
  uint32_t now = SDL_GetTicks();
  if (redrawPaused) windowEventTicks = now | 1;
  bool settling = windowEventTicks && now - windowEventTicks < 2000 && now - redrawnTicks >= 250;
  if (preview.paused && (redrawPaused || settling)) {
    seekPreview(preview.timeMs, nullptr);
    redrawnTicks = now;
  }
  if (previewContentChanged()) reloadContent(false);
  if (!preview.paused) advancePlayback();
  else SDL_Delay(10);  // the paused frame stays on screen; nothing to draw
  return !preview.quit;
}

// SIGINT and SIGTERM as in the player: at once while the content first
// loads, then a quit like Escape (the watchdog ends a pass that holds on).
// The watchdog is there before the first frame, which Escape may also cut
// short when its picture is very large.
int runPreviewWindow(const PreviewOptions* o) {
  installStopSignals();
  startStopWatchdog("");
  if (!startPreview(o)) return 1;
  letSignalsQuitTheShow();
  while (runPreviewPass()) {
  }
  closePreviewMusic();
  stopEscapeWatcher();
  SDL_Quit();
  if (!takeFarewell()) pause();  // the watchdog is ending the program
  return 0;
}
