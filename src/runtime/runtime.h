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
int initDemo();            // 1 on success, -1 on failure
int runFrame(int32_t t);   // drawShowFrame, then swap; always 0
void shutDownDemo();       // audio, then SDL

// The main loop over a clock and a frame function, so tests can inject both.
// Each pass: t = clock() - start; demoTimeMs = t; stop when t > showEndMs;
// frame(t); drain the events; stop on quitRequested. Returns the passes drawn.
int runMainLoop(uint32_t (*clock)(), uint32_t startPosition, int (*frame)(int32_t t));

// Empties the SDL event queue, remembering Escape and quit events (and a
// stop signal taken while the show runs).
void drainEvents();

// ---- signals (signals.cpp) ----
// SIGINT and SIGTERM: while loading they end the process at once with the
// shell's status for the signal (130, 143); once letSignalsQuitTheShow has
// run they only set stopSignalled, which the event drain turns into a quit.
extern volatile sig_atomic_t stopSignalled;  // written by the signal handler; read by drainEvents
void installStopSignals();
void letSignalsQuitTheShow();
