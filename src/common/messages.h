// messages: the player's own lines, and the one line that says which file
// failed and why.
//
// The program's own fixed texts go to standard output as they are, through
// sayPlayerLine; beside a fatal error (or a file refused with a warning) one
// more line on standard error names the file and the reason, in the form
// "vantor: FILE: why". A tool that runs the player's code for its own ends
// (the content check, the preview) may take both kinds of line through a
// hook instead. A loader that cannot go on prints nothing of its failure: it
// hands back a LoadProblem, which the program says and acts on.
//
// Depends on: nothing of the program.
#pragma once

// Name that starts every such line; each program's main may set its own.
extern const char* messageProgramName;  // written by main at most once; read by reportFileError

// Writes "<program>: <path>: <reason>\n" to standard error, the reason
// formatted like printf.
void reportFileError(const char* path, const char* reasonFormat, ...)
    __attribute__((format(printf, 2, 3)));

// Writes one of the player's fixed texts (formatted like printf, its line end
// included or not, as the text has it) to standard output.
void sayPlayerLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where the two kinds of line go instead of the standard streams, while set:
// `text` is the player's text as it would be written (fileError false) or the
// reason line without the program's name or line end (fileError true).
// Set by the tools around a run of the player's code (nullptr for the
// streams); answers the hook it replaces, for the tool to put back.
typedef void (*PlayerOutputHook)(bool fileError, const char* text);
PlayerOutputHook setPlayerOutputHook(PlayerOutputHook hook);

// What stopped a loader (the script, a picture, a video, the music): its
// file, the player's fixed line without its line end, and the reason.
// Loaders fill one and hand it back; the program says it (sayLoadProblem)
// and decides whether to stop.
struct LoadProblem {
  char path[1024];
  char line[10400];     // a refused statement's whole text fits (10239 characters)
  char reason[1600];    // "" when the file has nothing to add
  bool reasonFirst;     // the file's line comes before the player's (the music's)
};

// Fills `problem` (which may be null: nothing is kept).
void noteLoadProblem(LoadProblem* problem, const char* path, const char* line, const char* reason,
                     bool reasonFirst = false);

// Says `problem` as the player does: its fixed line on standard output and,
// when there is a reason, "<program>: <path>: <reason>" on standard error,
// in the problem's order (both through the hook while one is set).
void sayLoadProblem(const LoadProblem& problem);
