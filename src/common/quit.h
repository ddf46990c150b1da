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
// nullptr for none. Only the thread that owns the window calls quitAsked.
void setQuitPoll(void (*poll)());

// ---- for tests ----
void resetQuitForTests();  // not asked, no poll
