// The preview's content: the script and its files loaded as the player loads
// them, reloaded at will, with a failed reload leaving the last good content
// in place; and the watch on the files that triggers a reload.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/quit.h"
#include "common/timeline.h"
#include "preview.h"
#include "render/render.h"
#include "script/script.h"
#include "textures/textures.h"

// ---- loading ---------------------------------------------------------------

static std::vector<std::string> namedFiles;  // files of the last loaded script (the watch's list)
static TextureTable* previousTable;          // the content kept while a reload runs (empty between loads)
static std::vector<std::string> goodFiles;   // texture files of the last good content
std::vector<std::string> previewProblems;    // the check's problems of the last load

// True when the last good content had texture files and the script just
// loaded names none of them: what a script turned to garbage (or cut short,
// or saved half-way) looks like.
static bool dropsEveryTexture(const std::vector<std::string>& before, const std::vector<std::string>& now) {
  if (before.empty()) return false;
  for (const std::string& file : now)
    for (const std::string& kept : before)
      if (file == kept) return false;
  return true;
}

// Loads new content into an empty table beside the old; when it loads, the
// old is released through its owners (the table, the renderer's textures)
// and the new one stays; when it fails, the new one is released and the old
// swapped back.
bool loadPreviewContent(const char* scriptPath, bool dropConfirmed) {
  if (!previousTable) previousTable = new TextureTable{{}, -1};
  swapTextureTable(previousTable);
  DemoSettings settingsBefore = beginScriptRerun();
  CheckReport report;
  // Beside the window's thread, which keeps looking for Escape: a very large
  // video's first picture takes the check seconds to decode.
  runWatchingForQuit([&] { checkContent(scriptPath, false, &report); });
  previewProblems.clear();
  for (const CheckProblem& p : report.problems) previewProblems.push_back(problemText(scriptPath, p));
  preview.problemCount = (uint32_t)previewProblems.size();
  snprintf(preview.checkProblem, sizeof preview.checkProblem, "%s",
           previewProblems.empty() ? "" : previewProblems.front().c_str());

  std::string problem;
  preview.dropHeld = false;
  if (!report.readable || report.stopped) {
    problem = problemText(scriptPath, report.readable ? report.stop : report.problems.front());
  } else if (!dropConfirmed && dropsEveryTexture(goodFiles, report.namedFiles)) {
    preview.dropHeld = true;
    problem = std::string(scriptPath) + ": names none of the " + std::to_string(goodFiles.size()) +
              " texture files of the last good script (press R twice to load it as it is)";
  }
  if (!problem.empty()) {
    // Keep the last good content; what the failed load made is let go.
    releaseTextureTable(&textureTable);
    swapTextureTable(previousTable);
    abandonScriptRerun(settingsBefore);
    // The files the failed script names are watched too: one that appears brings the next reload.
    for (const std::string& file : report.namedFiles)
      if (std::find(namedFiles.begin(), namedFiles.end(), file) == namedFiles.end()) namedFiles.push_back(file);
    snprintf(preview.problem, sizeof preview.problem, "%s", problem.c_str());
    return false;
  }
  // The new content replaces the old; the next frame creates its textures.
  releaseTextureTable(previousTable);
  forgetSlotTextures();
  namedFiles = report.namedFiles;
  goodFiles = report.namedFiles;
  preview.problem[0] = 0;
  return true;
}

// ---- watching --------------------------------------------------------------

static int watchFd = -1;
struct Watched {
  int wd;
  std::string dir, name;
};
static std::vector<Watched> watched;
static uint32_t changedAtTicks;  // when the last change came, 0 for none pending
static const uint32_t settleMs = 150;  // editors write in steps; reload once they are done
extern uint32_t (*previewTicks)();

static void splitPath(const std::string& path, std::string* dir, std::string* name) {
  size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void watchPreviewContent(const char* scriptPath) {
  if (watchFd < 0) watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watchFd < 0) return;
  for (const Watched& w : watched) inotify_rm_watch(watchFd, w.wd);
  watched.clear();
  std::vector<std::string> files = namedFiles;
  files.push_back(scriptPath);
  files.push_back(demoSettings.music);
  // Directories are watched, not files: editors often write a new file and
  // rename it over the old one.
  for (const std::string& f : files) {
    Watched w;
    splitPath(f, &w.dir, &w.name);
    w.wd = inotify_add_watch(watchFd, w.dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE);
    if (w.wd >= 0) watched.push_back(w);
  }
}

bool previewContentChanged() {
  if (watchFd < 0) return false;
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while ((n = read(watchFd, buffer, sizeof buffer)) > 0) {
    for (char* p = buffer; p < buffer + n;) {
      const inotify_event* e = (const inotify_event*)p;
      for (const Watched& w : watched)
        if (w.wd == e->wd && e->len && w.name == e->name) changedAtTicks = previewTicks() | 1;
      p += sizeof(inotify_event) + e->len;
    }
  }
  if (!changedAtTicks || previewTicks() - changedAtTicks < settleMs) return false;
  changedAtTicks = 0;
  return true;
}
