// Placeholder until the script reader lands.
#include "script/script.h"

// The music path points at a string literal here, so it must not be freed.
DemoSettings demoSettings = {800, 600, 32, "data/music.mp3"};
int32_t currentEpisode = 0;

// Reads no file, so the initial settings above stay in force.
int loadDemoScript() { return 0; }
void tokenizeScript(const unsigned char*, uint32_t, int (*)(const char*)) {}
int executeStatement(const char*) { return 0; }
int stringsEqual(const char*, const char*) { return 0; }
int32_t parseDecimal(const char*) { return 0; }
void resetScriptForTests() {}
