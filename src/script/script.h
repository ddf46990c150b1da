// script: reads data/demo.script, normalises it into statements and runs them.
//
// Owns the start-up settings (`demoSettings`), `currentEpisode` and
// `statementLine`; only this folder writes them. Statements take effect in
// file order, each as soon as its ";" is read, so texture files load while
// the rest of the script is still unread.
//
// Depends on: textures (the "texture" statement fills the table), common
// (the file routines, messages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "textures/textures.h"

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
extern uint32_t statementEndLine;  // line of the ";" that ends it; written and read alike
extern bool statementEndsInQuote;  // that ";" stood inside quotes (it ends the statement all the same)

// A script is read whole: far beyond any real one, a larger file is refused.
constexpr long long maxScriptBytes = 16ll << 20;

enum ScriptReadStatus { scriptRead = 0, scriptCannotOpen, scriptTooLarge, scriptCannotRead };

// Reads the script at `path` whole into `bytes` (through the file routines,
// one read). Every reader of a script (the player, the preview, the check,
// the capture) comes through here: one size limit, one reason text. On
// failure `why` holds the reason ("No such file or directory", "not a
// regular file (a FIFO)", "too large: N bytes (at most M)", ...).
ScriptReadStatus readScript(const char* path, std::string* bytes, char* why, size_t whySize);

// The script loadDemoScript reads: data/demo.script, unless a tool's
// --script names another through setDemoScriptPath before the load.
extern const char* demoScriptPath;
void setDemoScriptPath(const char* path);  // `path` must outlive the program's use of it

struct LoadProblem;

// A file of the show, as a statement names it (quotes stripped as the
// interpreter strips them), with the line where that statement starts.
enum ScriptFileKind { scriptMusic, scriptPicture, scriptVideo };
struct ScriptFile {
  ScriptFileKind kind;
  std::string path;
  uint32_t line;  // 0 for the built-in music
  int32_t slot = -1;  // the texture slot it filled, when loaded (-1: the music, or only named)
};

// Reads and executes data/demo.script: 0, or -1 when a statement stops the
// show (the rest is not read; `problem` says why, for the program to say).
// A missing or unreadable script leaves the built-in settings, with one
// line saying so. `loaded`, when given, receives every picture and video
// file the statements read, in order (the music is read later, at its start).
// A show over the memory budget is refused before its first statement runs.
int loadDemoScript(LoadProblem* problem, std::vector<ScriptFile>* loaded = nullptr);

// True, with the problem (the script named, the total and the largest
// files) in `problem`, when the files the script's texture statements load
// would hold more than the budget (showMemoryBudget(), 3 GiB): sizes from
// their headers, nothing decoded; see measureShowMemory. Each slot counts,
// a file named in several included: the player decodes it once per slot.
bool showOverMemoryBudget(const std::string& bytes, LoadProblem* problem);

// One statement of a script in normal form, with the lines where it starts
// and where its ";" is.
struct ScriptStatement {
  std::string text;
  uint32_t line;
  uint32_t endLine;
  bool endsInQuote;  // its ";" stood inside quotes: a name the writer meant to go on was cut there
};
// Every statement the tokenizer hands on for `bytes`, in order, without
// running any (its overlong-statement lines are not said).
std::vector<ScriptStatement> scriptStatements(const std::string& bytes);

// The script's lines as the tokenizer reads them, before it joins them into
// statements: the content check names the lines where the structure goes
// wrong (a missing ";", an unterminated quote) from these.
struct ScriptLine {
  std::string text;       // the line as written, without its line end
  std::string content;    // without its comment and surrounding whitespace
  std::string firstWord;  // letters, digits and "_" at the start of its content ("" inside a quote)
  bool hasContent;        // anything but whitespace and comment
  bool startsInQuote;     // a quote opened on an earlier line is still open here
  bool endsInQuote;       // a quote is still open at its end
};
struct ScriptLines {
  std::vector<ScriptLine> lines;  // line n of the file is lines[n - 1]
  uint32_t lastSemicolonLine;     // line of the last ";" outside comments (0: none)
  uint32_t tailLine;              // first line with content after that ";" (0: none)
};
// Cuts the script's bytes into lines (counted at line feeds; a carriage
// return ends a comment too) with the tokenizer's own reading of comments
// and quotes. Runs and says nothing.
void scanScriptLines(const std::string& bytes, ScriptLines* lines);

// Every file the script's statements name, in order: each "set music" value
// and each texture statement's file, and the built-in music (line 0) when no
// statement sets one. From the bytes alone: nothing is run or said.
std::vector<ScriptFile> scriptNamedFiles(const std::string& bytes);

// Cuts `bytes` into normalised statements and calls onStatement for each ";"
// outside comments, stopping at the first that answers other than 0 (which
// it returns; 0 when every statement ran). The tokenizer starts fresh on
// every call; a statement longer than 10239 characters is refused with one
// line and skipped.
int tokenizeScript(const unsigned char* bytes, uint32_t count, int (*onStatement)(const char* text));

// Executes one normalised statement: 0, or -1 when it stops the show (a
// malformed "set", a texture file that cannot be loaded), why in `problem`.
int executeStatement(const char* text, LoadProblem* problem);

// The file a normalised statement reads when it runs (a "set music" value,
// a LoadPNG or LoadAVI definition's file), its kind in `file`; false for
// any other statement. The line is left as it was.
bool statementFile(const char* text, ScriptFile* file);
// The music the player plays when no statement sets one: data/music.mp3.
const char* builtInMusicPath();

// The file a normalised "texture" statement names, as its definition loads
// it (quotes stripped); "" for any other statement or a definition without
// an argument.
std::string textureStatementFile(const char* text);

// 1 when equal, 0 otherwise (looks at 4096 positions at most).
int stringsEqual(const char* a, const char* b);
// Plain decimal digits, wrapping in 32 bits; "" gives 0, anything else -1.
int32_t parseDecimal(const char* text);

// ---- the memory budget ----
// A show whose pictures and videos would hold more than the budget
// (showMemoryBudget()) is refused before any file loads (showOverMemoryBudget).
struct ShowMemoryItem {
  TextureCost cost;
  uint32_t line;  // where its texture statement starts
};
struct ShowMemory {
  std::vector<ShowMemoryItem> items;  // one per slot the statements fill, in order
  int64_t total;
  int64_t budget;
};
// Goes through the statements of `bytes` as the player will run them from
// the episode and table as they stand (a texture outside an episode or past
// the table's end fills nothing; nothing after a picture it cannot open
// loads) without running any, and adds up what the files declare. Says nothing.
// With `pastStops` the walk goes on past such a picture (counted as 0), as
// the content check, which runs every statement, loads what follows.
ShowMemory measureShowMemory(const std::string& bytes, bool pastStops = false);
// The refusal's text (the total and the three largest files), and the
// statement line of its largest file (0: none).
std::string overBudgetText(const ShowMemory& memory);
uint32_t largestShowFileLine(const ShowMemory& memory);
// "8.0 GiB", "4.0 MiB".
std::string byteSizeText(int64_t bytes);

// ---- running a script again in the same process (the preview's reload) ----
// The settings stay as they stand, the music path copied (a "set music"
// frees the one it replaces), the episode back to 0. Returns the settings
// before, for abandonScriptRerun.
DemoSettings beginScriptRerun();
// The rerun failed: the settings before it come back.
void abandonScriptRerun(const DemoSettings& before);

// ---- for tests ----
void resetScriptForTests();  // settings back to defaults, episode 0
