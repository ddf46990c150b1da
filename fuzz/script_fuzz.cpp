// Fuzz target: the script's bytes through the tokenizer and the statement
// interpreter, as data/demo.script would deliver them. Run in a folder whose
// data/ holds a picture and a clip (scripts/fuzz sets one up), texture
// statements load real files too.
#include <cstdint>
#include <cstdlib>

#include "fuzzsupport.h"
#include "script/script.h"

static const char* builtInMusic = nullptr;  // the settings' own music path, never freed

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  catchFatalExits();
  resetScriptForTests();
  builtInMusic = demoSettings.music;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    tokenizeScript(data, (uint32_t)size, executeStatement);
  } catch (const FuzzFatal&) {
    // a malformed statement or an unreadable texture file ends the program: a normal outcome
  }
  if (demoSettings.music != builtInMusic) free((void*)demoSettings.music);
  resetScriptForTests();
  releaseTextureTable();
  return 0;
}
