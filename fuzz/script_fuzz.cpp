// Fuzz target: the script's bytes through the tokenizer and the statement
// interpreter, as data/demo.script would deliver them. Run in a folder whose
// data/ holds a picture and a clip (scripts/fuzz sets one up), texture
// statements load real files too.
#include <cstdint>
#include <cstdlib>

#include "common/messages.h"
#include "fuzzsupport.h"
#include "script/script.h"

static const char* builtInMusic = nullptr;  // the settings' own music path, never freed

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quietLibraries();
  resetScriptForTests();
  builtInMusic = demoSettings.music;
  return 0;
}

// As the player runs a statement; a malformed one or an unreadable texture
// file stops the script there (the player would say why and end).
static int runStatement(const char* text) {
  LoadProblem problem;
  return executeStatement(text, &problem);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tokenizeScript(data, (uint32_t)size, runStatement);
  if (demoSettings.music != builtInMusic) free((void*)demoSettings.music);
  resetScriptForTests();
  releaseTextureTable();
  return 0;
}
