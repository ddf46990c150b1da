// Script reader: reads data/demo.script whole and cuts its bytes into
// statements in normal form, handing each on the moment its ";" is read.
//
// Normal form: comments dropped, whitespace runs collapsed to one space, a
// space on both sides of "=", after "(" and before ")". The interpreter and the
// texture definitions cut statements at those single spaces.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/files.h"
#include "common/messages.h"
#include "common/regularfile.h"
#include "script/script.h"
#include "textures/table.h"

const char* demoScriptPath = "data/demo.script";  // set by a tool's --script before loading

void setDemoScriptPath(const char* path) { demoScriptPath = path; }

enum {
  statementBufferSize = 10240,                  // one statement and its zero byte
  statementLimit = statementBufferSize - 1,     // characters a statement may hold
  overlongHeadLength = 32,                      // characters an overlong statement is named by
};

// The statement being built, reused for every statement; written and read by
// the tokenizer only (statements see it during their own call).
static char statementBuffer[statementBufferSize];

uint32_t statementLine = 0;     // written by tokenizeScript; read by the statement callbacks of tools
uint32_t statementEndLine = 0;  // the same, for the line of the statement's ";"
bool statementEndsInQuote = false;  // the same: that ";" stood inside quotes

// Tokenizer state of one script. Only `length` starts over with each
// statement; the flags carry across statements.
struct TokenizerState {
  uint32_t length;
  bool inComment;     // between an unquoted "#" and the next line end
  bool inQuote;       // toggled by every "'" outside comments
  bool lastWasSpace;  // last character appended was a space the tokenizer wrote
  bool overlong;      // the statement outgrew the buffer and is being skipped
};

// Prints the one line that refuses an overlong statement, naming its start.
static void reportOverlongStatement() {
  char head[overlongHeadLength + 1];
  for (int i = 0; i < overlongHeadLength; i++) {
    unsigned char c = (unsigned char)statementBuffer[i];
    head[i] = c < 0x20 ? ' ' : (char)c;  // keep the message on one line
  }
  head[overlongHeadLength] = 0;
  sayPlayerLine("Statement longer than %d characters in %s skipped: %s...\n", statementLimit,
         demoScriptPath, head);
}

// Appends one character; a statement that outgrows the buffer is refused
// once and then skipped up to its ";".
static void appendChar(TokenizerState& state, char c) {
  if (state.length < statementLimit) {
    statementBuffer[state.length++] = c;
    return;
  }
  if (!state.overlong) reportOverlongStatement();
  state.overlong = true;
}

// Ends the statement at a ";": hands it on (unless it was refused) and starts
// the next one. The flags keep their values. Answers what onStatement did.
static int endStatement(TokenizerState& state, int (*onStatement)(const char* text)) {
  bool refused = state.overlong;
  statementBuffer[state.length] = 0;
  state.length = 0;
  state.overlong = false;
  return refused ? 0 : onStatement(statementBuffer);
}

static bool isScriptWhitespace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ---- the lines, as the tokenizer reads them ----
// The check names lines where the structure goes wrong; the tokenizer tells
// the line scan what each byte is, so both read comments and quotes alike.

struct LineScan {
  ScriptLines* lines;
  ScriptLine current;
  bool wordOpen;  // the first word may still grow
};

static void endScanLine(LineScan* scan, bool inQuote) {
  ScriptLine& l = scan->current;
  l.endsInQuote = inQuote;
  size_t first = l.content.find_first_not_of(" \t");
  size_t last = l.content.find_last_not_of(" \t");
  l.content = first == std::string::npos ? "" : l.content.substr(first, last - first + 1);
  scan->lines->lines.push_back(l);
  scan->current = ScriptLine{"", "", "", false, inQuote, false};
  scan->wordOpen = true;
}

// A byte of a comment ("#" outside quotes starts one).
static void scanCommentByte(LineScan* scan, unsigned char c) {
  scan->current.text += (char)c;
  if (c == '#') scan->wordOpen = false;
}

static bool isWordChar(unsigned char c) { return isalnum(c) || c == '_'; }

// A byte outside comments, before a quote toggles the state; `line` counts from 1.
static void scanKeptByte(LineScan* scan, unsigned char c, uint32_t line, bool inQuote) {
  if (c == '\n') return endScanLine(scan, inQuote);
  if (c == '\r') return;  // a line end of its own only for comments
  ScriptLine& l = scan->current;
  l.text += (char)c;
  l.content += (char)c;
  bool space = c == ' ' || c == '\t';
  if (c == ';') {
    scan->lines->lastSemicolonLine = line;
    scan->lines->tailLine = 0;
  } else if (!space && !scan->lines->tailLine) {
    scan->lines->tailLine = line;
  }
  if (!space) l.hasContent = true;
  if (scan->wordOpen && !l.startsInQuote && !space) {
    if (isWordChar(c)) l.firstWord += (char)c;
    else scan->wordOpen = false;
  } else if (scan->wordOpen && space && !l.firstWord.empty()) {
    scan->wordOpen = false;
  }
}

// The tokenizer itself; `scan`, when given, learns every byte.
static int runTokenizer(const unsigned char* bytes, uint32_t count, int (*onStatement)(const char* text),
                        LineScan* scan) {
  TokenizerState state = {};
  uint32_t line = 1;
  for (uint32_t i = 0; i < count; i++) {
    unsigned char c = bytes[i];
    if (i > 0 && bytes[i - 1] == '\n') line++;
    if (c == '\n' || c == '\r') state.inComment = false;
    if (c == '#' && !state.inQuote) state.inComment = true;
    if (state.inComment) {
      if (scan) scanCommentByte(scan, c);
      continue;
    }
    if (scan) scanKeptByte(scan, c, line, state.inQuote);

    if (c == '\'') {
      state.inQuote = !state.inQuote;  // the quote itself stays in the statement
    } else if (c == ';') {
      statementEndLine = line;
      statementEndsInQuote = state.inQuote;
      int result = endStatement(state, onStatement);  // even inside quotes
      if (result != 0) return result;
      continue;
    }

    // The statement starts at its first character that is kept.
    if (state.length == 0 && (state.inQuote || !isScriptWhitespace(c))) statementLine = line;
    if (!state.inQuote) {
      if (isScriptWhitespace(c)) {
        if (state.length > 0 && !state.lastWasSpace) {
          appendChar(state, ' ');
          state.lastWasSpace = true;
        }
        continue;
      }
      if ((c == '=' || c == ')') && !state.lastWasSpace) appendChar(state, ' ');
    }

    appendChar(state, (char)c);
    state.lastWasSpace = false;

    if (!state.inQuote && (c == '=' || c == '(')) {
      appendChar(state, ' ');
      state.lastWasSpace = true;
    }
  }
  if (scan && !scan->current.text.empty()) endScanLine(scan, state.inQuote);
  return 0;
}

// Cuts `bytes` into normalised statements and calls onStatement for each ";"
// outside comments, stopping at the first that answers other than 0. Text
// after the last ";" is dropped without a message.
int tokenizeScript(const unsigned char* bytes, uint32_t count, int (*onStatement)(const char* text)) {
  return runTokenizer(bytes, count, onStatement, nullptr);
}

static int ignoreStatement(const char*) { return 0; }
static void ignoreLine(bool, const char*) {}

void scanScriptLines(const std::string& bytes, ScriptLines* lines) {
  *lines = ScriptLines{};
  LineScan scan{lines, ScriptLine{"", "", "", false, false, false}, true};
  PlayerOutputHook kept = setPlayerOutputHook(ignoreLine);
  runTokenizer((const unsigned char*)bytes.data(), (uint32_t)bytes.size(), ignoreStatement, &scan);
  setPlayerOutputHook(kept);
}

// Reads the script at `path` whole into `bytes` with one read. A file that
// cannot be opened (missing, unreadable, anything but a regular file), one
// larger than maxScriptBytes, or one whose read fails gives its status and,
// in `why`, the reason as the system words it.
ScriptReadStatus readScript(const char* path, std::string* bytes, char* why, size_t whySize) {
  bytes->clear();
  void* handle = nullptr;
  uint32_t size = 0;
  uint32_t marker = 0;
  if (fileOpen(path, &size, &handle, &marker) != 0) {
    int error = errno;
    const char* problem = regularFileProblem(path);
    snprintf(why, whySize, "%s", problem ? problem : strerror(error ? error : EIO));
    return scriptCannotOpen;
  }

  // A script is read whole, so its size is checked first: a huge (or sparse)
  // file in its place must not cost its size in memory.
  struct stat status;
  if (fstat(fileno((FILE*)handle), &status) == 0 && status.st_size > maxScriptBytes) {
    fileClose(handle);
    snprintf(why, whySize, "too large: %lld bytes (at most %lld)", (long long)status.st_size,
             (long long)maxScriptBytes);
    return scriptTooLarge;
  }

  try {
    bytes->resize(size);
  } catch (const std::bad_alloc&) {
    fileClose(handle);
    snprintf(why, whySize, "out of memory");
    return scriptCannotRead;
  }
  uint32_t count = 0;
  errno = 0;
  int read = size > 0 ? fileRead(handle, &(*bytes)[0], size, &count) : 0;
  int error = errno;
  bool failed = read != 0 && ferror((FILE*)handle);
  fileClose(handle);  // nothing reads the file after this one read
  bytes->resize(count);
  if (failed) {
    snprintf(why, whySize, "%s", strerror(error ? error : EIO));
    return scriptCannotRead;
  }
  return scriptRead;
}

// Where the statement that stops the show notes why, and where the files it
// reads go; set by loadDemoScript for its own run.
static LoadProblem* scriptStop = nullptr;
static std::vector<ScriptFile>* scriptLoaded = nullptr;

// Runs a statement of the show; a texture statement that took a slot has read its file.
static int runShowStatement(const char* text) {
  int32_t slotsBefore = textureTable.lastIndex;
  int result = executeStatement(text, scriptStop);
  ScriptFile file{scriptMusic, "", statementLine};
  if (scriptLoaded && textureTable.lastIndex != slotsBefore && statementFile(text, &file) && file.kind != scriptMusic) {
    file.slot = textureTable.lastIndex;
    scriptLoaded->push_back(file);
  }
  return result;
}

// Reads data/demo.script and executes its statements in file order; 0, or
// -1 at the statement that stops the show (why in `problem`). A missing or
// unreadable script, or anything but a regular file in its place, leaves
// the built-in settings in place, with one line saying so (and the reason
// on standard error).
int loadDemoScript(LoadProblem* problem, std::vector<ScriptFile>* loaded) {
  std::string bytes;
  char why[256];
  ScriptReadStatus status = readScript(demoScriptPath, &bytes, why, sizeof why);
  if (status != scriptRead) {
    sayPlayerLine(status == scriptCannotOpen ? "Can't open %s, running on the built-in settings\n"
                                             : "Can't read %s, running on the built-in settings\n",
                  demoScriptPath);
    reportFileError(demoScriptPath, "%s", why);
    return 0;
  }
  if (showOverMemoryBudget(bytes, problem)) return -1;  // before a single picture is decoded
  scriptStop = problem;
  scriptLoaded = loaded;
  int stopped = tokenizeScript((const unsigned char*)bytes.data(), (uint32_t)bytes.size(), runShowStatement);
  scriptStop = nullptr;
  scriptLoaded = nullptr;
  return stopped == 0 ? 0 : -1;
}

static std::vector<ScriptStatement>* keptStatements = nullptr;  // written by keepStatement during one pass

static int keepStatement(const char* text) {
  keptStatements->push_back({text, statementLine, statementEndLine, statementEndsInQuote});
  return 0;
}

std::vector<ScriptStatement> scriptStatements(const std::string& bytes) {
  std::vector<ScriptStatement> statements;
  PlayerOutputHook kept = setPlayerOutputHook(ignoreLine);
  keptStatements = &statements;
  tokenizeScript((const unsigned char*)bytes.data(), (uint32_t)bytes.size(), keepStatement);
  keptStatements = nullptr;
  setPlayerOutputHook(kept);
  return statements;
}

std::vector<ScriptFile> scriptNamedFiles(const std::string& bytes) {
  std::vector<ScriptFile> files;
  bool setsMusic = false;
  for (const ScriptStatement& statement : scriptStatements(bytes)) {
    ScriptFile file{scriptMusic, "", statement.line};
    if (!statementFile(statement.text.c_str(), &file)) continue;
    setsMusic = setsMusic || file.kind == scriptMusic;
    files.push_back(file);
  }
  if (!setsMusic) files.push_back({scriptMusic, builtInMusicPath(), 0});
  return files;
}
