// runtime: the program's entry, start-up sequence, main loop and shutdown.
//
// Brings the subsystems up in a fixed order (script, window, audio), then
// turns the music position into the demo time once per pass and draws one
// frame per pass until the show's end, Escape or a quit event.
//
// Depends on: every other folder of src/ (script, audio, render through the
// frame step, and SDL for the window and events); nothing depends on it.
#pragma once

#include <csignal>
#include <cstdint>

#include "common/timeline.h"  // showEndMs, the last demo time that still draws a frame

extern bool quitRequested;  // set by the event drain, never cleared

int demoMain();            // the whole program; returns the exit status (0 or 1)
void printBanner();        // the banner, the credits line, an empty line and "Loading..."
int webMain(int argc, char** argv);  // the web build's entry: loads the show and hands the loop to the page
int initDemo();            // 1 on success, -1 on failure
int runFrame(int32_t t);   // drawShowFrame, then swap; always 0
struct LoadProblem;
// Says what stopped the show's loading (the loader's lines, in their order)
// and ends the program with status -1: the player's one way out of a show
// it cannot play.
[[noreturn]] void stopOnLoadProblem(const LoadProblem& problem);
void shutDownDemo();       // audio, then SDL

// ---- display (display.cpp) ----
// SDL_Init(flags) that also fails (SDL_Quit'ed again, -1) when no display can
// be reached and SDL fell back to its offscreen or dummy video driver without
// SDL_VIDEODRIVER naming it: nobody would see the show. 0 on success.
int initSdlOnDisplay(uint32_t flags);
// Why the last initSdlOnDisplay failed.
const char* sdlStartProblem();
// After the window went to full screen (or back to width x height): where
// no window manager runs, sizes and places the window as one would, so that
// the show is scaled to the screen and centred. Does nothing elsewhere.
void fitWindowToScreenMode(bool fullscreen, int32_t width, int32_t height);

// The start-up steps the player and the page share, in this order:
// the script (a show the player cannot load ends the program here, with what
// stopped it), the window, then the music from its start (-1 when the audio
// library cannot start; music it cannot play ends the program as above).
void loadShowScript();
int startShowMusic();

// The show's window, the same start-up for the player and the page: SDL on
// a display, GL's attributes, the video mode at the script's size in the
// platform's mode, the GL limits, the window fitted, the viewport and the
// render's size. 0, or -1 after a line on standard error saying why.
int openShowWindow();

// How the show's window opens on this platform (window_native.cpp: full
// screen, no cursor; window_web.cpp: the page's canvas).
struct ShowWindowMode {
  uint32_t videoFlags;  // SDL_SetVideoMode's, beside SDL_OPENGL
  bool hidesCursor;
};
extern const ShowWindowMode showWindowMode;

// One pass of the show over a clock and a frame function, the player's main
// loop and the page's frame alike: t = clock() - start; demoTimeMs = t;
// past showEndMs nothing is drawn; else frame(t), then the events drained.
enum ShowPass { showPassPastEnd, showPassDrawn, showPassQuit };
ShowPass runShowPass(uint32_t (*clock)(), uint32_t startPosition, int (*frame)(int32_t t));

// The main loop: passes until the show's end or a quit (quitRequested).
// Clock and frame are arguments so tests can inject both. Returns the passes drawn.
int runMainLoop(uint32_t (*clock)(), uint32_t startPosition, int (*frame)(int32_t t));

// Empties the SDL event queue, remembering Escape and quit events (and a
// stop signal taken while the show runs).
void drainEvents();

// ---- signals (signals_native.cpp; idle in a page, signals_web.cpp) ----
// SIGINT and SIGTERM: while loading they end the process at once with the
// shell's status for the signal (130, 143); once letSignalsQuitTheShow has
// run they only set stopSignalled, which the event drain turns into a quit.
// A second one within a quarter of a second of the first is the same stop
// (timeout, a process group); one that comes later ends the process at once.
extern volatile sig_atomic_t stopSignalled;  // written by the signal handler; read by drainEvents
void installStopSignals();
void letSignalsQuitTheShow();
// Starts the watchdog: once a stop signal came, a program that has not
// noticed it 0.25 s later (a step that cannot be cut short holds it up), or
// has not ended 0.8 s later, prints `farewell` and ends with status 0. The
// normal end takes the farewell first.
void startStopWatchdog(const char* farewell);
// Escape or the window's close seen inside a long step: from here the
// watchdog keeps the same time as after a stop signal. Nothing before
// startStopWatchdog; only the first stop or quit counts.
void wakeStopWatchdog();
// True for the first caller: the normal end, once shut down, which then
// prints the farewell itself. False once the watchdog is ending the program.
bool takeFarewell();

// Looks for Escape or a closed window among the queued SDL events, leaving
// them queued, and when one is there asks to quit and wakes the watchdog:
// the poll a long step uses.
void lookForQuitEvents();

// Once the window is open: Escape pressed in it asks to quit and wakes the
// watchdog even while the window's thread is inside one long GL call. Only
// on an X display (nothing for the offscreen and dummy drivers). Stopped
// before SDL_Quit; starting again first stops the one running.
void startEscapeWatcher();
void stopEscapeWatcher();
// False while Escape means something else than quitting (the preview's typed time).
void letEscapeQuit(bool quits);

// 0 when the current GL context can draw a width x height screen, else -1
// after a line on standard error (`program` names the program) saying what
// the driver allows.
int refuseScreenAboveGlLimits(const char* program, int32_t width, int32_t height);

// ---- for tests ----
// No quit requested, no stop signalled; the signal handlers stay as installed.
void resetRuntimeForTests();
