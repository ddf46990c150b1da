// web: the player in a web page. The browser owns the loop: it calls
// webFrame once per display frame (emscripten_set_main_loop) and the
// program hands control back after each frame. (Built with
// -DWEB_LOOP=asyncify the loop yields by emscripten_sleep instead; the
// display-frame loop measured better, see the README.) The show loads while the
// page waits for a click or a key (browsers hold sound until then); the page
// then starts the music and the show from 0 on its clock, pauses and
// resumes both together (the show's time is the music's position, which
// holds while paused), and stops both at the end or on Escape, ready to play
// again. The music is the page's own (src/soundlib/system_web.cpp): decoded by the
// browser ahead of time and played on its audio thread, so a long frame
// never holds the sound.
//
// The page's query string reaches main as arguments: "--at TIME" draws the
// frame the show has at TIME after a full replay (the capture's seek),
// paused, then sets window.vantorFrameReady. "--bench FRAMES --sections
// FIRST:SPAN,..." draws, for each section, 3 warm-up frames and FRAMES frames
// at FIRST + i * 16 ms within SPAN, one per display frame, and leaves the
// milliseconds per frame of each section in window.vantorBenchMs. "--from
// TIME" makes the start play from TIME (the show after the capture's seek,
// the music from there), for tests of a later stretch.
//
// The page's program is this file over the runtime library, as main.cpp is
// the native player's.
#include <emscripten.h>
extern "C" {
#include <libavutil/log.h>
}
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "render/render.h"
#include "runtime/framestep.h"
#include "runtime/runtime.h"
#include "runtime/showseek.h"
#include "script/script.h"
#include "textures/textures.h"
#include "video/video.h"
#include "common/messages.h"
#include "common/timetext.h"

enum WebPhase { webWaiting, webPlaying, webPaused, webEnded, webStill, webBench };

// The bench's sections and where it is.
struct WebBench {
  static const int maxSections = 32;
  int32_t first[maxSections], span[maxSections];
  double msPerFrame[maxSections];
  int sectionCount, frames;
  int section, frame;  // frame counts the warm-up frames too
  double startedMs;
};
static WebBench bench;
static const int benchWarmUpFrames = 3;
static const int32_t benchStepMs = 16;

// The page's state; written by the page's calls and the frame function.
struct WebPlayer {
  WebPhase phase;
  bool audioStarted;
  int32_t stillMs;      // the --at time
  bool stillDrawn;
  int32_t lastShownMs;  // demo time of the latest frame drawn
  int32_t fromMs;       // the --from time: where each start begins
};
static WebPlayer web = {webWaiting, false, 0, false, 0, 0};

static const int32_t stillSeekFps = 60;  // the capture tool's default rate, so stills match

static void clearToBlack() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

static void endShow() {
  if (web.phase != webPlaying && web.phase != webPaused) return;
  web.phase = webEnded;
  pauseMusic(true);
  clearToBlack();
  EM_ASM({ if (Module.onShowEnded) Module.onShowEnded(); });
}

// The frame's show time and the music heard once it was drawn, and how long
// drawing took (the two differ by that much at most, plus the reading).
static void publishTimes(int32_t showMs, double drawMs) {
  uint32_t heard = 0;
  if (web.audioStarted) heard = musicPositionMs();
  EM_ASM({
    window.vantorShowTimeMs = $0;
    window.vantorMusicMs = $1;
    window.vantorDrawMs = $2;
  }, showMs, (int32_t)heard - (int32_t)musicPlayer.startPositionMs, drawMs);
}

// One bench frame; the time from the first measured frame to the browser's
// next turn after the last one, divided by the frames, is the section's.
static void benchFrame() {
  if (bench.section >= bench.sectionCount) return;
  if (bench.frame == benchWarmUpFrames) bench.startedMs = emscripten_get_now();
  if (bench.frame == benchWarmUpFrames + bench.frames) {
    bench.msPerFrame[bench.section] = (emscripten_get_now() - bench.startedMs) / bench.frames;
    bench.section++;
    bench.frame = 0;
    if (bench.section == bench.sectionCount) {
      EM_ASM({ window.vantorBenchMs = []; });
      for (int i = 0; i < bench.sectionCount; i++) EM_ASM({ window.vantorBenchMs.push($0); }, bench.msPerFrame[i]);
      return;
    }
  }
  int s = bench.section;
  drawShowFrame(bench.first[s] + (bench.frame * benchStepMs) % bench.span[s]);
  bench.frame++;
}

// A frame of the playing show, as the player's main loop draws it (the
// browser shows it when the turn ends).
static int drawPlayingFrame(int32_t t) {
  double began = emscripten_get_now();
  drawShowFrame(t);
  web.lastShownMs = t;
  publishTimes(t, emscripten_get_now() - began);
  return 0;
}

static void webFrame() {
  if (web.phase == webPlaying) {
    if (runShowPass(musicPositionMs, musicPlayer.startPositionMs, drawPlayingFrame) == showPassDrawn) return;
    quitRequested = false;  // the show's end and Escape alike: the end screen
    endShow();
    return;
  }
  drainEvents();
  quitRequested = false;  // nothing plays to be stopped
  switch (web.phase) {
    case webPaused: {
      // The music stopped after what Web Audio had already rendered, a
      // little past the frame on screen: the picture joins it once, then the
      // canvas keeps it.
      int32_t t = (int32_t)(musicPositionMs() - musicPlayer.startPositionMs);
      if (t != web.lastShownMs && t <= showEndMs) {
        demoTimeMs = t;
        drawPlayingFrame(t);
      }
      return;
    }
    case webWaiting:
    case webEnded:
      return;
    case webStill:
      if (web.stillDrawn) return;
      seekShow(web.stillMs, stillSeekFps);
      drawShowFrame(web.stillMs);
      web.stillDrawn = true;
      web.lastShownMs = web.stillMs;
      publishTimes(web.stillMs, 0);
      EM_ASM({ window.vantorFrameReady = true; });
      return;
    case webBench:
      benchFrame();
      return;
    case webPlaying:  // drawn above
      return;
  }
}

// The page calls this from a click or key press (so the browser lets sound
// start), and again for "play again": the show and the music from 0.
extern "C" EMSCRIPTEN_KEEPALIVE void vantorStart() {
  if (web.phase != webWaiting && web.phase != webEnded) return;
  bool again = web.audioStarted;
  if (!web.audioStarted) {
    if (startShowMusic() == -1) return;
    web.audioStarted = true;
  }
  if (again || web.fromMs > 0) {
    seekShow(web.fromMs, stillSeekFps);
    moveMusicTo((uint32_t)web.fromMs);
  }
  pauseMusic(false);
  // Right after the start the position reads where the music starts.
  musicPlayer.startPositionMs = musicPositionMs() - (uint32_t)web.fromMs;
  // Keys from before the start are not the new run's: the Escape that ended
  // the last one stays queued when no frame came before the viewer played
  // again, and would end this one at its first frame.
  drainEvents();
  quitRequested = false;
  web.phase = webPlaying;
}

// The workbench's play (make.html): the show and its music from ms on, as
// the page plays them after its start (the show after the capture's seek,
// the music from there); vantorSeek makes it a still again. Answers whether
// it plays.
extern "C" EMSCRIPTEN_KEEPALIVE int vantorPlayFrom(int32_t ms) {
  if (web.phase == webWaiting || web.phase == webBench) return 0;
  if (ms < 0) ms = 0;
  if (ms >= showEndMs) return 0;
  if (!web.audioStarted) {
    if (startShowMusic() == -1) return 0;
    web.audioStarted = true;
  }
  seekShow(ms, stillSeekFps);
  moveMusicTo((uint32_t)ms);
  pauseMusic(false);
  musicPlayer.startPositionMs = musicPositionMs() - (uint32_t)ms;
  web.phase = webPlaying;
  return 1;
}

// Escape on the page: the end screen.
extern "C" EMSCRIPTEN_KEEPALIVE void vantorStop() { endShow(); }

// Space or the pause button: the music holds, and the show with it (its
// time is the music's position). Answers whether the show is paused now.
extern "C" EMSCRIPTEN_KEEPALIVE int vantorPause(int paused) {
  if (paused && web.phase == webPlaying) {
    pauseMusic(true);
    web.phase = webPaused;
  } else if (!paused && web.phase == webPaused) {
    pauseMusic(false);
    web.phase = webPlaying;
  }
  return web.phase == webPaused;
}

// The workbench's seek (make.html): the frame the show has at ms after a
// full replay, drawn on the next turn as the --at still is, then
// window.vantorFrameReady. A playing show holds its music first.
extern "C" EMSCRIPTEN_KEEPALIVE void vantorSeek(int32_t ms) {
  if (ms < 0) ms = 0;
  if (ms > showEndMs) ms = showEndMs;
  if (web.phase == webPlaying) pauseMusic(true);
  web.phase = webStill;
  web.stillMs = ms;
  web.stillDrawn = false;
  EM_ASM({ window.vantorFrameReady = false; });
}

// A file the page loads after its start prompt has replaced the stand-in
// the show loaded at start-up. The backdrop's video (first seen at 28 s;
// its stand-in the same pictures all black): the video slots that play
// `path` open it afresh and go to where the show stands. A picture first
// seen later (its stand-in one transparent pixel, which draws nothing over
// what is under it): the slots that show `path` load it again, into the
// same texture object, so the filters the frames set on it stay.
extern "C" EMSCRIPTEN_KEEPALIVE void vantorFileArrived(const char* path) {
  for (int32_t i = 0; i <= textureTable.lastIndex && i < textureSlotCount; i++) {
    TextureSlot& picture = textureTable.slots[i];
    if (picture.kind == Image && picture.path && strcmp(picture.path, path) == 0) {
      LoadProblem problem;
      if (reloadPictureSlot(&picture, &problem) != 0) {
        fprintf(stderr, "%s: the picture that came cannot be loaded (%s); the show goes on without it\n", path,
                problem.reason[0] ? problem.reason : problem.line);
        continue;
      }
      respecifySlotTexture(i);
      continue;
    }
    const TextureSlot& slot = textureTable.slots[i];
    if (slot.kind != Video || !slot.video || !slot.video->path || strcmp(slot.video->path, path) != 0) continue;
    if (!rewindVideoFile(slot.video)) {
      fprintf(stderr, "%s: the video that came is not the one the show opened; it stays black\n", path);
      continue;
    }
    bool shown = web.phase == webPlaying || web.phase == webPaused;
    seekVideoStream(slot.video, shown ? demoTimeMs : -1);
  }
}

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
    if (strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
      if (!parseTimeMs(argv[++i], showEndMs, &web.fromMs)) {
        fprintf(stderr, "--from needs a time from 0 to %d ms (got '%s')\n", showEndMs, argv[i]);
        return false;
      }
      continue;
    }
    if (strcmp(argv[i], "--bench") == 0 && i + 1 < argc) {
      bench.frames = atoi(argv[++i]);
      if (bench.frames < 1) {
        fprintf(stderr, "--bench needs a number of frames (got '%s')\n", argv[i]);
        return false;
      }
      web.phase = webBench;
      continue;
    }
    if (strcmp(argv[i], "--sections") == 0 && i + 1 < argc) {
      const char* p = argv[++i];
      bench.sectionCount = 0;
      while (*p && bench.sectionCount < WebBench::maxSections) {
        int first = 0, span = 0, used = 0;
        if (sscanf(p, "%d:%d%n", &first, &span, &used) != 2 || first < 0 || span < 1) {
          fprintf(stderr, "--sections needs FIRST:SPAN,... in ms (got '%s')\n", argv[i]);
          return false;
        }
        bench.first[bench.sectionCount] = first;
        bench.span[bench.sectionCount++] = span;
        p += used;
        if (*p == ',') p++;
      }
      continue;
    }
    fprintf(stderr, "unknown argument '%s'\n", argv[i]);
    return false;
  }
  return true;
}

int webMain(int argc, char** argv) {
  av_log_set_level(AV_LOG_FATAL);
  printBanner();
  if (!readWebArguments(argc, argv)) return 1;
  if (web.phase == webBench && bench.sectionCount == 0) {
    fputs("--bench needs --sections FIRST:SPAN,...\n", stderr);
    return 1;
  }
  loadShowScript();
  if (openShowWindow() == -1) return 1;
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

// In a web page the query string arrives as arguments.
int main(int argc, char** argv) { return webMain(argc, argv); }
