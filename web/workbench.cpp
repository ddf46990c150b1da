// The workbench's check and reload (make.html): the preview's content check,
// the same code as `vantor-preview --check`, run on the show the page holds
// in its memory, its problems handed to the page. The check runs the script
// as the player does into a table of its own; before the first load it then
// lets that go (the player loads the show itself), and on a reload it keeps
// it in place of the old content when the player could load it, as the
// preview's reload does, or lets it go and keeps the last good content.
#include <emscripten.h>

#include <cstdlib>
#include <string>
extern "C" {
#include <libavutil/log.h>
}

#include "checkmedia.h"
#include "common/timeline.h"
#include "common/timetext.h"
#include "preview.h"
#include "render/render.h"
#include "script/script.h"
#include "textures/textures.h"

static const char showScript[] = "data/demo.script";

// A file of the table whose pictures the page's decoders cannot read: a
// video the player here could not draw. PNG pictures are the player's own
// loader's and read the same everywhere.
static bool pageCannotDecode(const CheckRow& row) {
  if (row.undecodable) return true;
  if (row.file.empty() || row.size != "(stops the player)") return false;  // the check probed what it could open
  PngHeader png;
  if (readPngHeaderOnly(row.file.c_str(), &png)) return false;
  VideoProbe probe;
  probeVideoFile(row.file.c_str(), &probe);
  return !probe.decodes;
}

// window.vantorCheckProblems: [{line, text, warning}]; window.vantorCheckTable:
// the screen size, the music's length and the table of roles as
// `vantor-preview --check` prints it, with the shapes each role shows and
// whether the page can decode the file.
static void publishProblems(const CheckReport& report) {
  EM_ASM({ window.vantorCheckProblems = []; });
  for (const CheckProblem& p : report.problems)
    EM_ASM({ window.vantorCheckProblems.push({line: $0, text: UTF8ToString($1), warning: !!$2}); },
           (int)p.line, p.text.c_str(), p.warning ? 1 : 0);
  EM_ASM({ window.vantorCheckTable = ({screen: [$0, $1], musicSeconds: $2, music: UTF8ToString($3), rows: []}); },
         report.screenX, report.screenY, report.musicSeconds, demoSettings.music ? demoSettings.music : "");
  for (const CheckRow& row : report.rows)
    EM_ASM({ window.vantorCheckTable.rows.push({line: $0, slot: $1, role: UTF8ToString($2), onScreen: UTF8ToString($3),
                                                shape: UTF8ToString($4), file: UTF8ToString($5), kind: UTF8ToString($6),
                                                size: UTF8ToString($7), undecodable: !!$8}); },
           (int)row.line, row.slot, slotRoleName(row.slot), slotOnScreen(row.slot),
           row.slot < showRoleCount ? slotShapeText(row.slot) : "", row.file.c_str(), row.kind.c_str(), row.size.c_str(),
           pageCannotDecode(row) ? 1 : 0);
}

// Runs the check into an empty table beside the current one; the current one
// waits in `before` (its settings in *settings).
static bool checkBeside(TextureTable* before, DemoSettings* settings) {
  av_log_set_level(AV_LOG_FATAL);
  swapTextureTable(before);
  *settings = beginScriptRerun();
  CheckReport report;
  checkContent(showScript, false, &report);
  publishProblems(report);
  return report.readable && !report.stopped;
}

static void keepBefore(TextureTable* before, const DemoSettings& settings) {
  releaseTextureTable(&textureTable);
  swapTextureTable(before);
  abandonScriptRerun(settings);
}

// window.vantorCheckProblems: [{line, text, warning}] of the show in memory.
// Returns 0 when the player can load the show, 1 when it would stop.
extern "C" EMSCRIPTEN_KEEPALIVE int vantorCheckShow() {
  static TextureTable before = {{}, -1};
  DemoSettings settings;
  bool loads = checkBeside(&before, &settings);
  keepBefore(&before, settings);
  return loads ? 0 : 1;
}

// The show in memory again, in place of the one the player draws: 0 when it
// replaced it, 1 when the player would stop on it and the last good content
// stays. The page then asks for the frame it showed (vantorSeek).
extern "C" EMSCRIPTEN_KEEPALIVE int vantorReloadShow() {
  static TextureTable before = {{}, -1};
  DemoSettings settings;
  if (!checkBeside(&before, &settings)) {
    keepBefore(&before, settings);
    return 1;
  }
  releaseTextureTable(&before);
  forgetSlotTextures();  // the next frame makes the new content's textures
  return 0;
}

// Before the files are read (the page holds only the script and each file's
// head): window.vantorOverBudget = {line, text} when the player would refuse
// the show for its memory, as it judges it before loading a single file;
// null when it fits. Answers 1 when refused.
extern "C" EMSCRIPTEN_KEEPALIVE int vantorMeasureShow() {
  static TextureTable before = {{}, -1};
  swapTextureTable(&before);  // measured as a first run of the script: an empty table
  DemoSettings settings = beginScriptRerun();
  std::string bytes;
  char why[256];
  CheckProblem problem;
  bool refused = readScript(showScript, &bytes, why, sizeof why) == scriptRead &&
                 overBudgetProblem(bytes, &problem, nullptr);
  keepBefore(&before, settings);
  if (!refused) {
    EM_ASM({ window.vantorOverBudget = null; });
    return 0;
  }
  EM_ASM({ window.vantorOverBudget = ({line: $0, text: UTF8ToString($1)}); }, (int)problem.line, problem.text.c_str());
  return 1;
}

// The budget the player and the check hold the show's memory to, in MiB
// (as VANTOR_MEMORY_BUDGET gives it to the native player).
extern "C" EMSCRIPTEN_KEEPALIVE void vantorSetMemoryBudget(int32_t mebibytes) {
  setenv("VANTOR_MEMORY_BUDGET", std::to_string(mebibytes).c_str(), 1);
}

// The section's name at ms, for the workbench's time line ("flythrough shot 3").
extern "C" EMSCRIPTEN_KEEPALIVE const char* vantorSectionAt(int32_t ms) {
  static char name[48];
  nameShowSection(ms, name, sizeof name);
  return name;
}

// The music the show plays, as its script names it (the download packs it).
extern "C" EMSCRIPTEN_KEEPALIVE const char* vantorMusicPath() {
  return demoSettings.music ? demoSettings.music : "";
}

// Page Up and Page Down: the section starts the preview's keys go to
// (direction < 0: the one shown, or the one before within its first second).
extern "C" EMSCRIPTEN_KEEPALIVE int32_t vantorSectionStep(int32_t ms, int32_t direction) {
  return direction < 0 ? previousSectionStart(ms) : nextSectionStart(ms);
}

// G's typed time as the preview reads it (95000, 95s, 1:35); -1 when it is
// not a time of the show.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t vantorParseTime(const char* text) {
  int32_t ms = 0;
  return parseTimeMs(text, showEndMs, &ms) ? ms : -1;
}
