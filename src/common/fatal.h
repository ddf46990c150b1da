// fatal: the one way the program ends on a fatal error.
//
// Callers print their own message first (the messages are the system's own
// texts), then call exitFatal with the exit status. Tests and fuzzers install
// a hook in place of the real exit, for instance one that throws, so that a
// fatal path can be observed without ending the test process.
//
// Depends on: nothing of the program.
#pragma once

using FatalHook = void (*)(int status);

// Ends the process with `status` (after the hook, if one is installed and returns).
[[noreturn]] void exitFatal(int status);

// ---- for tests ----
// Installs `hook` to run in place of exit(); nullptr restores the real exit.
void setFatalHook(FatalHook hook);
