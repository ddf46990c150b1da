// The preview window: the show drawn by the one frame step at the time of a
// clock that pauses, seeks, steps and loops; keys, title and one line on
// standard output for each pause, seek and reload.
#include <GL/gl.h>
#include <SDL.h>

#include <cstring>
#include <string>

#include "common/timeline.h"
#include "preview.h"
#include "render/render.h"
#include "runtime/framestep.h"
#include "runtime/showseek.h"
#include "script/script.h"
#include "timetext.h"

PreviewState preview;  // written by the passes below; read by tests
static uint32_t sdlTicks() { return SDL_GetTicks(); }
uint32_t (*previewTicks)() = sdlTicks;     // tests put a clock of their own here
void (*previewBeforeSwap)() = nullptr;     // tests read the frame here

static const char* scriptPath;     // the script the preview shows
static SDL_Surface* screen;        // the window

// Steps of the keys, in ms of demo time.
static const int32_t smallSeekMs = 1000;
static const int32_t largeSeekMs = 10000;

// ---- the clock and the frames -----------------------------------------------

// Draws the frame at preview.timeMs and shows it.
static void drawPreviewFrame() {
  drawShowFrame(preview.timeMs);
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
  char title[sizeof preview.title];
  snprintf(title, sizeof title, "%s  %s%s%s%s%s - vantor-preview", time, section, preview.paused ? "  paused" : "",
           loop, preview.problem[0] ? "  PROBLEM: " : "", preview.problem);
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

// Reloads the script and its files at the time on screen; a failure keeps
// what was there and is said once. A script that would drop every texture
// is held back too, until R has been pressed twice for it (`byKey`: this
// reload is an R press).
static void reloadContent(bool byKey) {
  static std::string lastSaid;  // the problem last printed: each is said once
  static int heldPresses = 0;   // R presses that met a reload held back for dropping every texture
  bool loaded = loadPreviewContent(scriptPath, byKey && heldPresses >= 1) && loadPreviewMusic(demoSettings.music);
  heldPresses = !loaded && preview.dropHeld ? heldPresses + (byKey ? 1 : 0) : 0;
  if (loaded) {
    report("reloaded at", preview.timeMs);
    lastSaid.clear();
  } else if (lastSaid != preview.problem) {
    char time[32];
    formatTimeMs(preview.timeMs, time, sizeof time);
    printf("reload failed at %s, keeping the last good content: %s\n", time, preview.problem);
    fflush(stdout);
    lastSaid = preview.problem;
  }
  watchPreviewContent(scriptPath);
  seekPreview(preview.timeMs, nullptr);
}

// ---- keys ------------------------------------------------------------------------

static void togglePause() {
  preview.paused = !preview.paused;
  anchorClock();
  report(preview.paused ? "paused at" : "playing from", preview.timeMs);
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

static void handleKey(SDLKey key) {
  switch (key) {
    case SDLK_ESCAPE: preview.quit = true; break;
    case SDLK_SPACE: togglePause(); break;
    case SDLK_LEFT: seekPreview(preview.timeMs - smallSeekMs, "seek to"); break;
    case SDLK_RIGHT: seekPreview(preview.timeMs + smallSeekMs, "seek to"); break;
    case SDLK_UP: seekPreview(preview.timeMs + largeSeekMs, "seek to"); break;
    case SDLK_DOWN: seekPreview(preview.timeMs - largeSeekMs, "seek to"); break;
    case SDLK_HOME: seekPreview(0, "seek to"); break;
    case SDLK_COMMA:
      if (preview.paused) seekPreview(frameStep(-1), "frame at");
      break;
    case SDLK_PERIOD:
      if (preview.paused) seekPreview(frameStep(1), "frame at");
      break;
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
    case SDLK_f:
      if (SDL_WM_ToggleFullScreen(screen)) preview.fullscreen = !preview.fullscreen;
      break;
    default: break;
  }
}

// ---- the window ------------------------------------------------------------------

bool startPreview(const PreviewOptions* o) {
  scriptPath = o->scriptPath;
  preview = PreviewState{};
  preview.loopStartMs = o->loopStartMs;
  preview.loopEndMs = o->loopEndMs;
  preview.paused = o->paused;
  preview.fullscreen = o->fullscreen;
  loadPreviewContent(scriptPath);
  if (preview.problem[0]) printf("vantor-preview: %s\n", preview.problem);
  int32_t width = o->width ? o->width : demoSettings.scrX;
  int32_t height = o->height ? o->height : demoSettings.scrY;
  if (width < 1 || height < 1 || width > maxPreviewSize || height > maxPreviewSize)
    failUsage("the script's screen size %dx%d cannot be shown; give --size WxH", width, height);

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) < 0) {
    fprintf(stderr, "vantor-preview: cannot start SDL: %s\n", SDL_GetError());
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
  glViewport(0, 0, width, height);
  // The renderer takes its aspect ratio from the screen size.
  setRenderScreenSize(width, height);
  if (openPreviewMusic() && !loadPreviewMusic(demoSettings.music))
    printf("vantor-preview: %s\n", preview.problem);
  watchPreviewContent(scriptPath);
  seekPreview(o->startMs, preview.paused ? "paused at" : "playing from");
  return true;
}

bool runPreviewPass() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) preview.quit = true;
    if (event.type == SDL_KEYDOWN) handleKey(event.key.keysym.sym);
  }
  if (preview.quit) return false;
  if (previewContentChanged()) reloadContent(false);
  if (!preview.paused) advancePlayback();
  else SDL_Delay(10);  // the paused frame stays on screen; nothing to draw
  return !preview.quit;
}

int runPreviewWindow(const PreviewOptions* o) {
  if (!startPreview(o)) return 1;
  while (runPreviewPass()) {
  }
  closePreviewMusic();
  SDL_Quit();
  return 0;
}
