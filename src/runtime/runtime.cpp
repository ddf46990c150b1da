// runtime: the banner, start-up in its fixed order, the main loop on the
// music clock and the shutdown.
#include "runtime/runtime.h"

#include <GL/gl.h>
extern "C" {
#include <libavutil/log.h>
}
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "audio/audio.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "common/quit.h"
#include "render/render.h"
#include "runtime/framestep.h"
#include "script/script.h"
#include "vantor_version.h"

bool quitRequested = false;

void resetRuntimeForTests() {
  quitRequested = false;
  stopSignalled = 0;
}

static SDL_Event event;  // one record reused for every poll

static const char demoFarewell[] = "Demo finished..\n\n";  // the last line of every normal end

// The watchdog is ending the program this very moment.
static void waitForWatchdog() {
  for (;;) pause();
}

void printBanner() {
  printf("Loading Vantor Demo System %s\n", vantorBannerVersion);
  puts("Code, music and pictures: the Vantor project\n");
  puts("Loading...");
}

// Banner, start-up, main loop on the music clock, shutdown.
int demoMain() {
  // Line-buffered, so progress lines appear as they happen even when piped.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  installStopSignals();
  // FFmpeg's own log lines (hints on probing options, corrupt packets) would
  // bury the one line each failure prints; its reasons reach that line anyway.
  av_log_set_level(AV_LOG_FATAL);
  printBanner();
  if (initDemo() == -1) return 1;
  setQuitPoll(lookForQuitEvents);
  startStopWatchdog(demoFarewell);
  letSignalsQuitTheShow();
  puts("Running...");
  runMainLoop(musicPositionMs, musicPlayer.startPositionMs, runFrame);
  shutDownDemo();
  if (!takeFarewell()) waitForWatchdog();
  fputs(demoFarewell, stdout);
  return 0;
}

void stopOnLoadProblem(const LoadProblem& problem) {
  sayLoadProblem(problem);
  exitFatal(-1);
}

// Start-up in its fixed order; 1 on success, -1 when SDL, the video mode or
// the audio library cannot be brought up. A show that cannot be loaded ends
// the program here, with what stopped it.
int initDemo() {
  loadShowScript();
  if (openShowWindow() == -1) return -1;
  if (startShowMusic() == -1) return -1;
  musicPlayer.startPositionMs = musicPositionMs();
  startEscapeWatcher();  // a huge first frame still sees Escape
  return 1;
}

void loadShowScript() {
  LoadProblem problem;
  if (loadDemoScript(&problem) != 0) stopOnLoadProblem(problem);
}

int startShowMusic() {
  LoadProblem problem;
  int audio = initAudio(&problem);
  if (audio == -1) return -1;
  if (audio != 0 || playMusic(demoSettings.music, &problem) != 0) stopOnLoadProblem(problem);
  return 0;
}

int openShowWindow() {
  if (initSdlOnDisplay(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0) {
    fprintf(stderr, "Could not initialize SDL: %s\n", sdlStartProblem());
    return -1;
  }
  atexit(SDL_Quit);

  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  if (!SDL_SetVideoMode(demoSettings.scrX, demoSettings.scrY, demoSettings.bitsPerPixel,
                        showWindowMode.videoFlags | SDL_OPENGL)) {
    fprintf(stderr, "Couldn't create a surface: %s\n", SDL_GetError());
    return -1;
  }
  if (refuseScreenAboveGlLimits("vantor", demoSettings.scrX, demoSettings.scrY) == -1) return -1;
  fitWindowToScreenMode(true, demoSettings.scrX, demoSettings.scrY);
  glViewport(0, 0, demoSettings.scrX, demoSettings.scrY);
  setRenderScreenSize(demoSettings.scrX, demoSettings.scrY);
  if (showWindowMode.hidesCursor) SDL_ShowCursor(0);
  return 0;
}

ShowPass runShowPass(uint32_t (*clock)(), uint32_t startPosition, int (*frame)(int32_t t)) {
  int32_t t = (int32_t)(clock() - startPosition);
  demoTimeMs = t;
  if (t > showEndMs) return showPassPastEnd;
  frame(t);
  drainEvents();
  return quitRequested ? showPassQuit : showPassDrawn;
}

int runMainLoop(uint32_t (*clock)(), uint32_t startPosition, int (*frame)(int32_t t)) {
  int passes = 0;
  for (;;) {
    ShowPass pass = runShowPass(clock, startPosition, frame);
    if (pass == showPassPastEnd) break;
    passes++;
    if (pass == showPassQuit) break;
  }
  return passes;
}

void drainEvents() {
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) quitRequested = true;
    if (event.type == SDL_QUIT) quitRequested = true;
  }
  // Asked first, so that the watchdog learns the stop was noticed.
  if (quitAsked() || stopSignalled) quitRequested = true;
}

// One frame: the shared frame step, then the swap that shows it.
int runFrame(int32_t t) {
  drawShowFrame(t);
  SDL_GL_SwapBuffers();
  return 0;
}

void shutDownDemo() {
  stopEscapeWatcher();
  LoadProblem problem;
  if (releaseAudio(&problem) != 0) stopOnLoadProblem(problem);
  SDL_Quit();
}
