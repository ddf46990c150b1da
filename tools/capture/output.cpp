// The output file, written whole or not at all: the capture goes to a
// temporary file beside it (same folder, so the final rename is atomic) that
// takes the output's name only when the whole capture succeeded. Failures
// (exitFatal and exit run removeUnfinishedOutput) and the stop signals (the
// handler unlinks and ends at once) remove the temporary, so an older file of
// that name stays as it was and nothing half-written is left behind.
#include <dirent.h>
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

const char* outputTempPath = nullptr;  // written by claimOutputFile/claimOutputSequence; read by the writers
const char* soundTempPath = nullptr;   // written by claimSoundFile; read by the sequence's sound writer

// A temporary as the signal handler needs it: a fixed buffer, and a flag set
// only while it exists under that name. Slot 0 is the output (a file, or
// the folder of a sequence's frames), slot 1 the sound beside a sequence.
struct TempSlot {
  char path[PATH_MAX + 32];
  volatile sig_atomic_t pending;
  std::string finalPath;  // where the temporary goes when the capture is done
};
static TempSlot slots[2];
static bool replaceAllowed = false;
static constexpr size_t maxTempStem = 200;  // longer output names leave too little room beside NAME_MAX
// A sequence: its frames' final paths, and how many frame files the
// temporary folder may hold (frame k is "k.png" there).
static bool slotIsSequence = false;
static std::vector<std::string> sequenceFinals;
static volatile sig_atomic_t sequenceFramesStarted = 0;

// Async-signal-safe: writes folder/K.png into `out`.
static void tempFramePath(const char* folder, long k, char* out, size_t size) {
  size_t n = 0;
  while (folder[n] && n + 24 < size) out[n] = folder[n], n++;
  out[n++] = '/';
  char digits[24];
  int d = 0;
  do digits[d++] = (char)('0' + k % 10), k /= 10; while (k > 0);
  while (d > 0) out[n++] = digits[--d];
  memcpy(out + n, ".png", 5);
}

// Async-signal-safe: unlink, rmdir and the fixed buffers only.
static void removeTemporaries() {
  if (slots[0].pending && slotIsSequence) {
    char frame[PATH_MAX + 64];
    for (long k = 0; k < (long)sequenceFramesStarted; k++) {
      tempFramePath(slots[0].path, k, frame, sizeof frame);
      unlink(frame);
    }
    rmdir(slots[0].path);
  } else if (slots[0].pending) {
    unlink(slots[0].path);
  }
  if (slots[1].pending) unlink(slots[1].path);
}

static void removeUnfinishedOutput() {
  removeTemporaries();
  slots[0].pending = slots[1].pending = 0;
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
  removeTemporaries();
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

void refuseShowSequence(const char* pattern, int64_t frames) {
  for (const std::string& file : listScriptFiles(demoScriptPath)) {
    std::string folder, name;
    splitPath(file, &folder, &name);
    int64_t k = sequenceFrameOf(pattern, name.c_str());
    if (k >= 0 && k < frames && sameFile(sequenceFrameName(pattern, k).c_str(), file.c_str()))
      failCapture(captureBadUsage, "%s: is one of the show's own files (%s); choose another output",
                  sequenceFrameName(pattern, k).c_str(), file.c_str());
  }
  if (sameFile(sequenceFrameName(pattern, 0).c_str(), demoScriptPath))
    failCapture(captureBadUsage, "%s: is the show's script; choose another output", pattern);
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

// Where writing `path` goes: a link is followed to where it points, a
// dangling one too (the file is made there), so that the link stays. Fills
// *info and returns whether that file exists.
static bool resolveOutput(const char* path, std::string* final, struct stat* info) {
  *final = path;
  for (int hops = 0; hops < 40; hops++) {
    if (lstat(final->c_str(), info) != 0) return false;
    if (!S_ISLNK(info->st_mode)) return true;
    char target[PATH_MAX];
    ssize_t n = readlink(final->c_str(), target, sizeof target - 1);
    if (n <= 0) return stat(final->c_str(), info) == 0;
    target[n] = 0;
    std::string folder, name;
    splitPath(*final, &folder, &name);
    *final = target[0] == '/' ? std::string(target) : folder + "/" + target;
  }
  failCapture(captureBadUsage, "%s: %s", path, strerror(ELOOP));
}

// Refuses an existing output that may not be replaced.
static void refuseExisting(const char* path, bool exists, const struct stat* info, bool overwrite) {
  if (exists && S_ISDIR(info->st_mode)) failCapture(captureBadUsage, "%s: is a folder; name a file", path);
  if (exists && !S_ISREG(info->st_mode))
    failCapture(captureBadUsage, "%s: is not a regular file; name a file to write", path);
  if (exists && !overwrite)
    failCapture(captureBadUsage, "%s: already exists; pass -y (--overwrite) to replace it", path);
}

// Makes the temporary of `slot` beside `final`: a file, or a folder for a sequence.
static void makeTemporary(int slot, const char* path, const std::string& final, bool folderToo, mode_t mode) {
  std::string folder, name;
  splitPath(final, &folder, &name);
  // A name near the file system's limit gets a short temporary name instead.
  // (A sequence's folder: ".NAME.part.XXXXXX", since mkdtemp wants its X's last.)
  std::string stem = folder + "/." + (name.size() > maxTempStem ? std::string("capture") : name);
  std::string temp = stem + (folderToo ? ".part.XXXXXX" : ".XXXXXX.part");
  if (temp.size() >= sizeof slots[slot].path - 64)
    failCapture(captureBadUsage, "cannot write %s: %s", path, strerror(ENAMETOOLONG));
  static bool cleanupSet = false;
  if (!cleanupSet) atexit(removeUnfinishedOutput);
  cleanupSet = true;
  sigset_t saved;
  holdStopSignals(true, &saved);
  memcpy(slots[slot].path, temp.c_str(), temp.size() + 1);
  int fd = -1;
  bool made = false;
  if (folderToo) {
    made = mkdtemp(slots[slot].path) != nullptr;
  } else {
    made = (fd = mkstemps(slots[slot].path, 5)) >= 0;
  }
  int error = errno;
  if (made) slots[slot].pending = 1;
  holdStopSignals(false, &saved);
  if (!made) failCapture(captureBadUsage, "cannot write %s: %s", path, strerror(error));
  if (fd >= 0) {
    fchmod(fd, mode);
    close(fd);
  }
  slots[slot].finalPath = final;
}

static const char* claimSlot(int slot, const char* path, bool overwrite) {
  struct stat info;
  std::string final;
  bool exists = resolveOutput(path, &final, &info);
  refuseExisting(path, exists, &info, overwrite);
  replaceAllowed = overwrite;
  makeTemporary(slot, path, final, false, outputMode(exists ? &info : nullptr));
  return slots[slot].path;
}

void claimOutputFile(const char* path, bool overwrite) { outputTempPath = claimSlot(0, path, overwrite); }

void claimSoundFile(const char* path, bool overwrite) {
  struct stat a, b;
  if (stat(path, &a) == 0 && stat(outputTempPath, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev)
    failCapture(captureBadUsage, "%s: is the output itself; choose another name", path);
  soundTempPath = claimSlot(1, path, overwrite);
}

void claimOutputSequence(const char* pattern, int64_t frames, bool overwrite) {
  sequenceFinals.resize((size_t)frames);
  for (int64_t k = 0; k < frames; k++) {
    std::string name = sequenceFrameName(pattern, k);
    struct stat info;
    bool exists = resolveOutput(name.c_str(), &sequenceFinals[(size_t)k], &info);
    refuseExisting(name.c_str(), exists, &info, overwrite);
  }
  replaceAllowed = overwrite;
  slotIsSequence = true;
  makeTemporary(0, pattern, pattern, true, 0);
  outputTempPath = slots[0].path;
  // Frames of an earlier, longer sequence of this pattern stay as they are:
  // they were not named as this output. Said, so that an editor's import is no surprise.
  std::string folder, name;
  splitPath(pattern, &folder, &name);
  int64_t beyond = 0, first = -1;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      int64_t k = sequenceFrameOf(pattern, e->d_name);
      if (k >= frames) beyond++, first = first < 0 || k < first ? k : first;
    }
    closedir(d);
  }
  if (beyond > 0)
    fprintf(stderr, "vantor-capture: note: %lld more file%s of this sequence (from %s) are left as they are\n",
            (long long)beyond, beyond == 1 ? "" : "s", sequenceFrameName(pattern, first).c_str());
}

std::string sequenceTempFrame(int64_t k) {
  char path[PATH_MAX + 64];
  tempFramePath(slots[0].path, (long)k, path, sizeof path);
  return path;
}

void noteSequenceFrameStarted(int64_t k) {
  if (k + 1 > (int64_t)sequenceFramesStarted) sequenceFramesStarted = (sig_atomic_t)(k + 1);
}

// Renames `temp` to `final` (never over a file that appeared meanwhile
// without -y); the errno, 0 when done.
static int moveIntoPlace(const char* temp, const char* final) {
  int moved = renameat2(AT_FDCWD, temp, AT_FDCWD, final, replaceAllowed ? 0 : RENAME_NOREPLACE);
  if (moved != 0 && errno == EINVAL && !replaceAllowed && access(final, F_OK) != 0)
    moved = rename(temp, final);  // a file system without RENAME_NOREPLACE
  return moved == 0 ? 0 : errno;
}

// A file that appeared while the capture ran, without -y: the same line as
// before the capture; any other failure with the system's reason.
[[noreturn]] static void failMove(const std::string& final, int error) {
  if (error == EEXIST)
    failCapture(captureBadUsage, "%s: already exists; pass -y (--overwrite) to replace it", final.c_str());
  failCapture(captureFailed, "cannot write %s: %s", final.c_str(), strerror(error));
}

static void keepSequence() {
  // Every frame is checked before any moves, so a frame that appeared
  // meanwhile leaves the whole sequence unplaced.
  if (!replaceAllowed)
    for (const std::string& final : sequenceFinals)
      if (access(final.c_str(), F_OK) == 0) failMove(final, EEXIST);
  sigset_t saved;
  holdStopSignals(true, &saved);
  for (size_t k = 0; k < sequenceFinals.size(); k++) {
    int error = moveIntoPlace(sequenceTempFrame((int64_t)k).c_str(), sequenceFinals[k].c_str());
    if (error) {
      holdStopSignals(false, &saved);
      failCapture(captureFailed, "cannot write %s: %s (frames before it are in place)", sequenceFinals[k].c_str(),
                  strerror(error));
    }
  }
  rmdir(slots[0].path);
  slots[0].pending = 0;
  holdStopSignals(false, &saved);
}

static void keepSlot(int slot) {
  sigset_t saved;
  holdStopSignals(true, &saved);
  int error = moveIntoPlace(slots[slot].path, slots[slot].finalPath.c_str());
  if (!error) slots[slot].pending = 0;
  holdStopSignals(false, &saved);
  if (error) failMove(slots[slot].finalPath, error);
}

void keepOutputFile() {
  if (slots[1].pending) keepSlot(1);
  if (slotIsSequence)
    keepSequence();
  else
    keepSlot(0);
}
