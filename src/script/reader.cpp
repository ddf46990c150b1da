// Script reader: reads data/demo.script whole and cuts its bytes into
// statements in normal form, handing each on the moment its ";" is read.
//
// Normal form: comments dropped, whitespace runs collapsed to one space, a
// space on both sides of "=", after "(" and before ")". The interpreter and the
// texture definitions cut statements at those single spaces.
#include <sys/stat.h>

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

// Tokenizer state of one script. Only `length` starts over with each
// statement; the flags carry across statements.
struct TokenizerState {
  uint32_t length;
  bool inComment;     // between an unquoted "#" and the next line end
  bool inQuote;       // toggled by every "'" outside comments
  bool lastWasSpace;  // last character appended was a space the tokenizer wrote
  bool overlong;      // the statement outgrew the buffer and is being skipped
};

static bool overlongUnsaid = false;  // set by tokenizeScriptQuietly for its own reading

// Prints the one line that refuses an overlong statement, naming its start.
static void reportOverlongStatement() {
  if (overlongUnsaid) return;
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

// Cuts `bytes` into normalised statements and calls onStatement for each ";"
// outside comments, stopping at the first that answers other than 0. Text
// after the last ";" is dropped without a message.
int tokenizeScript(const unsigned char* bytes, uint32_t count, int (*onStatement)(const char* text)) {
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
      statementEndLine = line;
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
  return 0;
}

int tokenizeScriptQuietly(const unsigned char* bytes, uint32_t count, int (*onStatement)(const char* text)) {
  overlongUnsaid = true;
  int result = tokenizeScript(bytes, count, onStatement);
  overlongUnsaid = false;
  return result;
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

// Where the statement that stops the show notes why; set by loadDemoScript
// for its own run.
static LoadProblem* scriptStop = nullptr;

static int runShowStatement(const char* text) { return executeStatement(text, scriptStop); }

// Reads data/demo.script and executes its statements in file order; 0, or
// -1 at the statement that stops the show (why in `problem`). A missing or
// unreadable script, or anything but a regular file in its place, leaves
// the built-in settings in place, with one line saying so (and the reason
// on standard error).
int loadDemoScript(LoadProblem* problem) {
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
  if (refuseShowOverBudget(measureShowMemory(bytes), demoScriptPath, problem) != 0) return -1;
  scriptStop = problem;
  int stopped = tokenizeScript((const unsigned char*)bytes.data(), (uint32_t)bytes.size(), runShowStatement);
  scriptStop = nullptr;
  return stopped == 0 ? 0 : -1;
}
