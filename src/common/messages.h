// messages: the one line that says which file failed and why.
//
// The program's own fixed texts stay on standard output as they are; beside
// a fatal error (or a file refused with a warning) one more line on standard
// error names the file and the reason, in the form "vantor: FILE: why".
//
// Depends on: nothing of the program.
#pragma once

// Name that starts every such line; each program's main may set its own.
extern const char* messageProgramName;  // written by main at most once; read by reportFileError

// Writes "<program>: <path>: <reason>\n" to standard error, the reason
// formatted like printf.
void reportFileError(const char* path, const char* reasonFormat, ...)
    __attribute__((format(printf, 2, 3)));
