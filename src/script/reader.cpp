// Script reader: reads data/demo.script whole and cuts its bytes into
// statements in normal form, handing each on the moment its ";" is read.
//
// Normal form: comments dropped, whitespace runs collapsed to one space, a
// space on both sides of "=", after "(" and before ")". The interpreter and the
// texture definitions cut statements at those single spaces.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "common/files.h"
#include "common/messages.h"
#include "common/regularfile.h"
#include "script/script.h"

static const char scriptPath[] = "data/demo.script";

enum {
  statementBufferSize = 10240,                  // one statement and its zero byte
  statementLimit = statementBufferSize - 1,     // characters a statement may hold
  overlongHeadLength = 32,                      // characters an overlong statement is named by
};
constexpr long long maxScriptBytes = 16ll << 20;  // far beyond any real script; a bigger file is refused

// The statement being built, reused for every statement; written and read by
// the tokenizer only (statements see it during their own call).
static char statementBuffer[statementBufferSize];

uint32_t statementLine = 0;  // written by tokenizeScript; read by the statement callbacks of tools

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
  printf("Statement longer than %d characters in %s skipped: %s...\n", statementLimit,
         scriptPath, head);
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
// the next one. The flags keep their values.
static void endStatement(TokenizerState& state, int (*onStatement)(const char* text)) {
  bool refused = state.overlong;
  statementBuffer[state.length] = 0;
  state.length = 0;
  state.overlong = false;
  if (!refused) onStatement(statementBuffer);
}

static bool isScriptWhitespace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Cuts `bytes` into normalised statements and calls onStatement for each ";"
// outside comments. Text after the last ";" is dropped without a message.
void tokenizeScript(const unsigned char* bytes, uint32_t count,
                    int (*onStatement)(const char* text)) {
  TokenizerState state = {};
  uint32_t line = 1;
  for (uint32_t i = 0; i < count; i++) {
    unsigned char c = bytes[i];
    if (i > 0 && bytes[i - 1] == '\n') line++;
    if (c == '\n' || c == '\r') state.inComment = false;
    if (c == '#' && !state.inQuote) {
      state.inComment = true;
      continue;
    }
    if (state.inComment) continue;

    if (c == '\'') {
      state.inQuote = !state.inQuote;  // the quote itself stays in the statement
    } else if (c == ';') {
      endStatement(state, onStatement);  // even inside quotes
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
}

// Reads data/demo.script with one read and executes its statements in file
// order; returns 0. A missing or unreadable script, or anything but a
// regular file in its place, leaves the built-in settings in place, with one
// line saying so (and the reason on standard error).
int loadDemoScript() {
  void* handle = nullptr;
  uint32_t size = 0;
  uint32_t marker = 0;
  if (fileOpen(scriptPath, &size, &handle, &marker) != 0) {
    const char* why = regularFileProblem(scriptPath);
    printf("Can't open %s, running on the built-in settings\n", scriptPath);
    reportFileError(scriptPath, "%s", why ? why : "cannot be read");
    return 0;
  }

  // A script is read whole, so its size is checked first: a huge (or sparse)
  // file in its place must not cost its size in memory.
  struct stat status;
  if (fstat(fileno((FILE*)handle), &status) == 0 && status.st_size > maxScriptBytes) {
    fileClose(handle);
    printf("Can't read %s, running on the built-in settings\n", scriptPath);
    reportFileError(scriptPath, "too large: %lld bytes (at most %lld)", (long long)status.st_size,
                    maxScriptBytes);
    return 0;
  }

  unsigned char* bytes = (unsigned char*)malloc(size > 0 ? size : 1);
  uint32_t count = 0;
  if (bytes) fileRead(handle, bytes, size, &count);
  fileClose(handle);  // nothing reads the file after this one read

  if (size > 0 && count == 0) {
    printf("Can't read %s, running on the built-in settings\n", scriptPath);
    reportFileError(scriptPath, "%s", bytes ? "cannot be read" : "out of memory");
  } else {
    tokenizeScript(bytes, count, executeStatement);
  }
  free(bytes);
  return 0;
}
