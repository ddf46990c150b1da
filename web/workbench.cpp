// The workbench's check and reload (make.html): the preview's content check,
// the same code as `vantor-preview --check`, run on the show the page holds
// in its memory, its problems handed to the page. The check runs the script
// as the player does into a table of its own; before the first load it then
// lets that go (the player loads the show itself), and on a reload it keeps
// it in place of the old content when the player could load it, as the
// preview's reload does, or lets it go and keeps the last good content.
#include <emscripten.h>
extern "C" {
#include <libavutil/log.h>
}

#include "common/timeline.h"
#include "preview.h"
#include "render/render.h"
#include "script/script.h"
#include "textures/textures.h"

static const char showScript[] = "data/demo.script";

static void publishProblems(const CheckReport& report) {
  EM_ASM({ window.vantorCheckProblems = []; });
  for (const CheckProblem& p : report.problems)
    EM_ASM({ window.vantorCheckProblems.push({line: $0, text: UTF8ToString($1), warning: !!$2}); },
           (int)p.line, p.text.c_str(), p.warning ? 1 : 0);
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
