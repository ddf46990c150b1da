// showscript: the tools that render the show need its script. Run in the
// wrong folder, the player's built-in settings would make a white show out
// of nothing, so the tools refuse instead and say where they looked.
#pragma once

// Ends `program` with status 2 and one line naming `path` and the current
// folder when there is nothing at `path`; returns otherwise.
void requireShowScript(const char* program, const char* path);
// The same, and also when `path` is a folder, FIFO or device (one line
// naming it and what it is): for the tools that render the show, where the
// built-in white show would come out as the product.
void requireShowScriptFile(const char* program, const char* path);
