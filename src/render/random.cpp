// The show's random numbers: the C library's classic example generator, whose
// values span 0..32767 exactly and which no other code of the process draws
// from, so every run and every platform sees the same sequence.
#include <cstdint>

#include "render/render.h"

static const uint32_t randomStart = 1;  // the state of a never-seeded generator
static uint32_t randomState = randomStart;  // advanced by demoRandom only
static uint64_t randomDraws = 0;            // counted by demoRandom; read by tests

// The next value of the sequence, uniform over 0..32767.
int32_t demoRandom() {
  randomState = randomState * 1103515245u + 12345u;
  randomDraws++;
  return (int32_t)((randomState / 65536u) % 32768u);
}

void restartDemoRandom() {
  randomState = randomStart;
  randomDraws = 0;
}

void resetDemoRandomForTests() {
  randomState = randomStart;
  randomDraws = 0;
}

uint64_t demoRandomDrawsForTests() { return randomDraws; }
