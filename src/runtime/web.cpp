// web: the player in a web page. The browser owns the loop: it calls
// webFrame once per display frame (emscripten_set_main_loop) and the
// program hands control back after each frame. (Built with
// -DWEB_LOOP=asyncify the loop yields by emscripten_sleep instead; the
// display-frame loop measured better, see the README.) The show loads while the
// page waits for a click or a key (browsers hold sound until then); the page
// then starts the music and the show from 0 on its clock, and stops both at
// the end or on Escape, ready to play again.
//
// The page's query string reaches main as arguments: "--at TIME" draws the
// frame the show has at TIME after a full replay (the capture's seek),
// paused, then sets window.vantorFrameReady.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
extern "C" {
#include <libavutil/log.h>
}
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "render/render.h"
#include "runtime/framestep.h"
#include "runtime/runtime.h"
#include "runtime/showseek.h"
#include "script/script.h"
#include "timetext.h"

enum WebPhase { webWaiting, webPlaying, webEnded, webStill };

// The page's state; written by the page's calls and the frame function.
struct WebPlayer {
  WebPhase phase;
  bool audioStarted;
  int32_t stillMs;      // the --at time
  bool stillDrawn;
  int32_t lastShownMs;  // demo time of the latest frame drawn
};
static WebPlayer web = {webWaiting, false, 0, false, 0};

static const int32_t stillSeekFps = 60;  // the capture tool's default rate, so stills match

static void clearToBlack() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

static void endShow() {
  if (web.phase != webPlaying) return;
  web.phase = webEnded;
  pauseMusic(true);
  clearToBlack();
  EM_ASM({ if (Module.onShowEnded) Module.onShowEnded(); });
}

static void publishTimes(int32_t showMs) {
  uint32_t heard = 0;
  if (web.audioStarted) heard = musicPositionMs();
  EM_ASM({
    window.vantorShowTimeMs = $0;
    window.vantorMusicMs = $1;
  }, showMs, (int32_t)heard - (int32_t)musicPlayer.startPositionMs);
}

static void webFrame() {
  drainEvents();
  if (quitRequested) {
    quitRequested = false;
    endShow();
  }
  switch (web.phase) {
    case webWaiting:
    case webEnded:
      return;
    case webStill:
      if (web.stillDrawn) return;
      seekShow(web.stillMs, stillSeekFps);
      drawShowFrame(web.stillMs);
      web.stillDrawn = true;
      web.lastShownMs = web.stillMs;
      publishTimes(web.stillMs);
      EM_ASM({ window.vantorFrameReady = true; });
      return;
    case webPlaying: {
      int32_t t = (int32_t)(musicPositionMs() - musicPlayer.startPositionMs);
      if (t > showEndMs) {
        endShow();
        return;
      }
      demoTimeMs = t;
      drawShowFrame(t);
      web.lastShownMs = t;
      publishTimes(t);
      return;
    }
  }
}

// The page calls this from a click or key press (so the browser lets sound
// start), and again for "play again": the show and the music from 0.
extern "C" EMSCRIPTEN_KEEPALIVE void vantorStart() {
  if (web.phase == webStill || web.phase == webPlaying) return;
  if (!web.audioStarted) {
    if (initAudio() == -1) return;
    playMusic(demoSettings.music);
    web.audioStarted = true;
  } else {
    rewindMusic();
    pauseMusic(false);
    seekShow(0, stillSeekFps);
  }
  musicPlayer.startPositionMs = musicPositionMs();
  web.phase = webPlaying;
}

// Escape on the page: the end screen.
extern "C" EMSCRIPTEN_KEEPALIVE void vantorStop() { endShow(); }

// Reads "--at TIME"; false (with a message) for anything else.
static bool readWebArguments(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
      if (!parseTimeMs(argv[++i], showEndMs, &web.stillMs)) {
        fprintf(stderr, "--at needs a time from 0 to %d ms (got '%s')\n", showEndMs, argv[i]);
        return false;
      }
      web.phase = webStill;
      continue;
    }
    fprintf(stderr, "unknown argument '%s'\n", argv[i]);
    return false;
  }
  return true;
}

int webMain(int argc, char** argv) {
  av_log_set_level(AV_LOG_FATAL);
  puts("Loading Vantor Demo System 0.5");
  puts("Code, music and pictures: the Vantor project\n");
  puts("Loading...");
  if (!readWebArguments(argc, argv)) return 1;
  loadDemoScript();
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    fprintf(stderr, "Could not initialize SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The page scales the canvas to the window; the show draws at its own size.
  if (!SDL_SetVideoMode(demoSettings.scrX, demoSettings.scrY, 32, SDL_OPENGL)) {
    fprintf(stderr, "Couldn't create a surface: %s\n", SDL_GetError());
    return 1;
  }
  glViewport(0, 0, demoSettings.scrX, demoSettings.scrY);
  setRenderScreenSize(demoSettings.scrX, demoSettings.scrY);
  clearToBlack();
  puts("Running...");
  EM_ASM({ if (Module.onShowLoaded) Module.onShowLoaded($0, $1); }, demoSettings.scrX, demoSettings.scrY);
#ifdef VANTOR_WEB_ASYNCIFY
  // The other way to hand the browser its turn: the loop stays here and
  // yields after each frame (asyncify unwinds the stack at the sleep).
  for (;;) {
    webFrame();
    emscripten_sleep(0);
  }
#else
  emscripten_set_main_loop(webFrame, 0, 1);
#endif
  return 0;
}
#endif
