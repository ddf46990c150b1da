// script: reads data/demo.script, normalises it into statements and runs them.
//
// Owns the start-up settings (`demoSettings`), `currentEpisode` and
// `statementLine`; only this folder writes them. Statements take effect in
// file order, each as soon as its ";" is read, so texture files load while
// the rest of the script is still unread.
//
// Depends on: textures (the "texture" statement fills the table), common
// (the file routines, messages, the fatal exit).
#pragma once

#include <cstdint>

struct DemoSettings {
  int32_t scrX;        // screen width, default 800
  int32_t scrY;        // screen height, default 600
  int32_t bitsPerPixel;// 32; no statement changes it
  const char* music;   // music path, default "data/music.mp3"
};

extern DemoSettings demoSettings;  // written by "set" statements; read by start-up and the tools
extern int32_t currentEpisode;     // written by "episode"; read by "texture"
extern uint32_t statementLine;     // line (from 1) where the statement being handed on starts;
                                   // written by tokenizeScript, read by tools that report by line

// Reads and executes data/demo.script; returns 0. A missing or unreadable
// script leaves the built-in settings, with one line saying so.
int loadDemoScript();

// Cuts `bytes` into normalised statements and calls onStatement for each ";"
// outside comments. The tokenizer starts fresh on every call; a statement
// longer than 10239 characters is refused with one line and skipped.
void tokenizeScript(const unsigned char* bytes, uint32_t count, int (*onStatement)(const char* text));

// Executes one normalised statement; returns 0 (malformed "set" is fatal).
int executeStatement(const char* text);

// 1 when equal, 0 otherwise (looks at 4096 positions at most).
int stringsEqual(const char* a, const char* b);
// Plain decimal digits, wrapping in 32 bits; "" gives 0, anything else -1.
int32_t parseDecimal(const char* text);

// ---- running a script again in the same process (the preview's reload) ----
// The settings stay as they stand, the music path copied (a "set music"
// frees the one it replaces), the episode back to 0. Returns the settings
// before, for abandonScriptRerun.
DemoSettings beginScriptRerun();
// The rerun failed: the settings before it come back.
void abandonScriptRerun(const DemoSettings& before);

// ---- for tests ----
void resetScriptForTests();  // settings back to defaults, episode 0
