// quit: the user's wish to end the program, as its long steps see it.
//
// Escape, closing the window and the stop signals end a program between two
// frames. A step that can take much longer than a frame (a run of video
// pictures to decode, a seek over a long video, a large picture to load)
// asks quitAsked() as it goes and stops early when the user has asked: the
// program is ending, and what the step leaves half done is never shown.
//
// Depends on: nothing of the program.
#pragma once

#include <functional>

// Notes the wish to quit. Async-signal-safe: the stop signals' handlers call it.
void askToQuit();

// True once the user asked to quit. Between frames the program's event loop
// sees Escape and the window's close itself; inside a long step the poll set
// by setQuitPoll looks for them, at most every 20 ms.
bool quitAsked();

// True once quitAsked has answered true: the program is on its way out,
// not held up inside a step that cannot look. Any thread may ask.
bool quitNoticed();

// The program's way to look for Escape or a closed window from inside a long
// step (it calls askToQuit when it finds one, and leaves the events queued);
// nullptr for none. The poll runs only on the thread that set it, the one
// that owns the window; elsewhere quitAsked just reads the wish.
void setQuitPoll(void (*poll)());

// For a step that goes on whatever it finds (a very large picture handed to
// GL band by band): lets the program's poll look for Escape or a closed
// window, at most every 20 ms, on the thread that owns the window. What it
// finds is asked (quitAsked turns true) but not noticed: a program held up
// inside such a step is ended by the watchdog a quarter of a second later,
// unless it gets out and ends by itself first.
void lookForQuit();

// Runs `step` on a worker thread while this thread, the one that owns the
// window, looks for Escape and the window's close every 20 ms: one library
// call inside a step (a very large video picture decoded or converted) can
// take seconds and cannot look itself. `step` touches neither SDL nor GL; it
// may ask quitAsked, which there only reads the wish. Where no poll is set
// (no window: the capture, the tests) or on another thread, `step` runs
// here, as a plain call.
void runWatchingForQuit(const std::function<void()>& step);

// ---- for tests ----
void resetQuitForTests();  // not asked, no poll
