// The show's random numbers: the C library's classic example generator, whose
// values span 0..32767 exactly and which no other code of the process draws
// from, so every run and every platform sees the same sequence. Its state is
// renderState.randomState.
#include <cstdint>

#include "render/render.h"

// The next value of the sequence, uniform over 0..32767.
int32_t demoRandom() {
  renderState.randomState = renderState.randomState * 1103515245u + 12345u;
  renderState.randomDraws++;
  return (int32_t)((renderState.randomState / 65536u) % 32768u);
}

void restartDemoRandom() {
  renderState.randomState = demoRandomStart;
  renderState.randomDraws = 0;
}

uint64_t demoRandomDrawsForTests() { return renderState.randomDraws; }
