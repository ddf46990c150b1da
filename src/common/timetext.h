// timetext: the one way the player's page and every tool read and write a demo time.
//
// Accepted forms: plain milliseconds ("95000"), seconds with a unit ("95s",
// "95.5s", "0.25s"), and minutes and seconds ("1:35", "01:35.5",
// "01:35.000"). Fractions hold at most three digits (whole milliseconds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <climits>

// Reads `text` in one of the forms above into milliseconds; false for
// anything else, for a negative time and for more than maxMs.
bool parseTimeMs(const char* text, int32_t maxMs, int32_t* ms);

// Writes t as "MM:SS.mmm" (a leading "-" when negative) into `out`.
void formatTimeMs(int32_t t, char* out, size_t size);

// A time of plain digits below 1000 is read as milliseconds, which is rarely
// what was meant ("--at 90"): writes "<program>: 90 ms; did you mean 90s?"
// on standard error for such a text, nothing for any other, nor when those
// seconds lie past maxMs (the end of the show: "--to 500" means 500 ms).
void hintBareMilliseconds(const char* program, const char* text, int32_t maxMs = INT32_MAX);
