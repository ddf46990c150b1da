// showscript: the tools that render the show need its script. Run in the
// wrong folder, the player's built-in settings would make a white show out
// of nothing, so the tools refuse instead and say where they looked.
#pragma once

// Ends `program` with status 2 and one line naming `path` and the current
// folder when there is nothing at `path`, or naming `path` and what it is
// when it is a folder, FIFO or device; returns otherwise.
void requireShowScript(const char* program, const char* path);
