// The output file, written whole or not at all: the capture goes to a
// temporary file beside it (same folder, so the final rename is atomic) that
// takes the output's name only when the whole capture succeeded. Failures
// (exitFatal and exit run removeUnfinishedOutput) and the stop signals (the
// handler unlinks and ends at once) remove the temporary, so an older file of
// that name stays as it was and nothing half-written is left behind.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "common/messages.h"
#include "script/script.h"

const char* outputTempPath = nullptr;  // written by claimOutputFile; read by the writers

// The temporary file's path as the signal handler needs it: a fixed buffer,
// and a flag set only while the file exists under that name.
static char tempPathBuffer[PATH_MAX + 32];
static volatile sig_atomic_t tempPending = 0;
static constexpr size_t maxTempStem = 200;  // longer output names leave too little room beside NAME_MAX
static std::string finalPath;  // where the temporary goes when the capture is done
static bool replaceAllowed = false;

static void removeUnfinishedOutput() {
  if (tempPending) unlink(tempPathBuffer);
  tempPending = 0;
}

// The signals that end a capture: each removes the temporary and ends the
// tool with 128 + its number, as SIGTERM does. SIGPIPE is among them when it
// is sent; the one the kernel raises for the tool's own writes to a closed
// standard output or error is not (see onStopSignal).
static const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

// Async-signal-safe: getpid, unlink and _exit only. A SIGPIPE that comes from
// a write of this very process (the kernel names the writer as its sender)
// only means nobody reads our messages any more: the write fails with EPIPE
// and the capture goes on, since its product is the file, not the messages.
static void onStopSignal(int signal, siginfo_t* info, void*) {
  if (signal == SIGPIPE && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
  if (tempPending) unlink(tempPathBuffer);
  _exit(128 + signal);
}

// A signal the tool was started with ignored (a background job of a script)
// stays ignored, as the shell meant.
static void catchSignal(int signal) {
  struct sigaction old = {}, action = {};
  if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  action.sa_sigaction = onStopSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void catchCaptureSignals() {
  for (int signal : stopSignals) catchSignal(signal);
  // Past a file size limit a write then fails like a full disk, through the
  // failure path that removes the temporary, instead of killing the tool.
  signal(SIGXFSZ, SIG_IGN);
}

// Signals held off while the temporary file changes hands, so that the
// handler never sees a half-made state.
static void holdStopSignals(bool hold, sigset_t* saved) {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal : stopSignals) sigaddset(&stops, signal);
  if (hold) sigprocmask(SIG_BLOCK, &stops, saved);
  else sigprocmask(SIG_SETMASK, saved, nullptr);
}

// The folder part of `path` ("." for a bare name) and its last part.
static void splitPath(const std::string& path, std::string* folder, std::string* name) {
  size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when `a` and `b` are the same file: the same device and inode where
// both exist, else the same resolved path (the folder resolved, the name as given).
static bool sameFile(const char* a, const char* b) {
  struct stat sa, sb;
  bool hasA = stat(a, &sa) == 0, hasB = stat(b, &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA != hasB) return false;
  std::string folderA, nameA, folderB, nameB;
  splitPath(a, &folderA, &nameA);
  splitPath(b, &folderB, &nameB);
  char realA[PATH_MAX], realB[PATH_MAX];
  if (!realpath(folderA.c_str(), realA) || !realpath(folderB.c_str(), realB)) return false;
  return nameA == nameB && strcmp(realA, realB) == 0;
}

// Every file the script names (each music it sets, or the built-in one when
// it sets none, and each texture's file), read as the player reads them.
static std::vector<std::string> listScriptFiles(const char* scriptPath) {
  std::string bytes;
  char why[256];
  readScript(scriptPath, &bytes, why, sizeof why);  // an unreadable script names no file but the music
  std::vector<std::string> files;
  for (const ScriptFile& file : scriptNamedFiles(bytes)) files.push_back(file.path);
  return files;
}

void refuseShowInputs(const char* path) {
  const char* scriptPath = demoScriptPath;
  if (sameFile(path, scriptPath)) failCapture(captureBadUsage, "%s: is the show's script; choose another output", path);
  for (const std::string& file : listScriptFiles(scriptPath))
    if (sameFile(path, file.c_str()))
      failCapture(captureBadUsage, "%s: is one of the show's own files (%s); choose another output", path,
                  file.c_str());
}

void refuseJoinedSegments(const CaptureOptions* o) {
  for (int i = 0; i < o->joinCount; i++)
    if (sameFile(o->outPath, o->joinPaths[i]))
      failCapture(captureBadUsage, "%s: is one of the segments being joined (%s); choose another output", o->outPath,
                  o->joinPaths[i]);
}

// The permissions a new file gets: an existing output's own, else 0666 less the umask.
static mode_t outputMode(const struct stat* existing) {
  if (existing) return existing->st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void claimOutputFile(const char* path, bool overwrite) {
  // An output that is a link is written where the link points, so that the link stays.
  char resolved[PATH_MAX];
  struct stat info;
  bool exists = lstat(path, &info) == 0;
  finalPath = path;
  if (exists && S_ISLNK(info.st_mode) && realpath(path, resolved)) {
    finalPath = resolved;
    exists = stat(resolved, &info) == 0;
  }
  if (exists && S_ISDIR(info.st_mode)) failCapture(captureBadUsage, "%s: is a folder; name a file", path);
  if (exists && !S_ISREG(info.st_mode))
    failCapture(captureBadUsage, "%s: is not a regular file; name a file to write", path);
  if (exists && !overwrite)
    failCapture(captureBadUsage, "%s: already exists; pass -y (--overwrite) to replace it", path);
  replaceAllowed = overwrite;

  std::string folder, name;
  splitPath(finalPath, &folder, &name);
  // A name near the file system's limit gets a short temporary name instead.
  std::string temp = folder + "/." + (name.size() > maxTempStem ? std::string("capture") : name) + ".XXXXXX.part";
  if (temp.size() >= sizeof tempPathBuffer)
    failCapture(captureBadUsage, "cannot write %s: %s", path, strerror(ENAMETOOLONG));
  sigset_t saved;
  holdStopSignals(true, &saved);
  memcpy(tempPathBuffer, temp.c_str(), temp.size() + 1);
  int fd = mkstemps(tempPathBuffer, 5);
  int error = errno;
  if (fd >= 0) tempPending = 1;
  holdStopSignals(false, &saved);
  if (fd < 0) failCapture(captureBadUsage, "cannot write %s: %s", path, strerror(error));
  atexit(removeUnfinishedOutput);
  fchmod(fd, outputMode(exists ? &info : nullptr));
  close(fd);
  outputTempPath = tempPathBuffer;
}

void keepOutputFile() {
  sigset_t saved;
  holdStopSignals(true, &saved);
  // Without -y an output that appeared during the capture is not replaced either.
  int moved = renameat2(AT_FDCWD, tempPathBuffer, AT_FDCWD, finalPath.c_str(), replaceAllowed ? 0 : RENAME_NOREPLACE);
  if (moved != 0 && errno == EINVAL && !replaceAllowed && access(finalPath.c_str(), F_OK) != 0)
    moved = rename(tempPathBuffer, finalPath.c_str());  // a file system without RENAME_NOREPLACE
  int error = errno;
  if (moved == 0) tempPending = 0;
  holdStopSignals(false, &saved);
  if (moved != 0) failCapture(captureFailed, "cannot write %s: %s", finalPath.c_str(), strerror(error));
}
