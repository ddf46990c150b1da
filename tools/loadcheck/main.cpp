// vantor-loadcheck: the player's loading without its window. Reads
// data/demo.script in the current folder, loads every picture and video it
// names and starts the music, through the player's own code, so a show it
// accepts is one the player plays, and a show it refuses ends with the
// player's message and exit status. The music plays into SDL's dummy audio
// driver for the moment it takes. With --files it lists the files the
// player read, for the web page's staging to copy exactly those.
extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "common/timeline.h"
#include "script/script.h"
#include "vantor_version.h"

// The player's words and status for a show it cannot load.
[[noreturn]] static void stopAsThePlayer(const LoadProblem& problem) {
  sayLoadProblem(problem);
  exitFatal(-1);
}

// One entry per file read: its kind, a tab, the first demo time the show
// draws its slot (0 for the music, heard from the start; -1 for a slot
// never drawn), a tab, its path as the player opened it, and a zero byte
// (a path may hold any other byte, a line end included).
static void listFiles(const std::vector<ScriptFile>& files) {
  static const char* const kinds[] = {"music", "picture", "video"};
  for (const ScriptFile& file : files) {
    int32_t first = file.kind == scriptMusic ? 0 : slotFirstDrawnMs(file.slot);
    printf("%s\t%d\t%s%c", kinds[file.kind], (int)first, file.path.c_str(), 0);
  }
}

// With --files the list is the whole of standard output: the player's
// lines go to standard error instead.
static void sayOnStandardError(bool fileError, const char* text) {
  if (fileError) fprintf(stderr, "%s: %s\n", messageProgramName, text);
  else fputs(text, stderr);
}

// A ";" inside quotes ends the statement (the script's rule), so the player
// loads something other than the line names: said for the first such line,
// and true.
static bool cutByQuotedSemicolon() {
  std::string bytes;
  char why[256];
  if (readScript(demoScriptPath, &bytes, why, sizeof why) != scriptRead) return false;
  for (const ScriptStatement& statement : scriptStatements(bytes)) {
    if (!statement.endsInQuote) continue;
    fprintf(stderr,
            "vantor-loadcheck: %s:%u: a ';' inside quotes ends the statement there, so the player reads `%s` "
            "and not the name the line gives; a file name cannot hold ';'\n",
            demoScriptPath, statement.endLine, statement.text.c_str());
    return true;
  }
  return false;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("vantor-loadcheck %s\n", vantorVersion);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    puts("Usage: vantor-loadcheck [--files]\n"
         "Loads the show in the current folder (data/demo.script, its pictures, videos and music)\n"
         "as the player does, without a window. Exit status 0 when the player would play it,\n"
         "else the player's status, after the player's message; 1 when a ';' inside quotes\n"
         "cuts a statement short (the player then loads something else than the line names).\n"
         "--files  once the show loads, list the files the player read instead of the last line:\n"
         "         one entry each, KIND<tab>FIRST<tab>PATH and a zero byte (KIND: picture, video,\n"
         "         music; FIRST: the first show time in ms that draws it, -1 never, 0 for the music);\n"
         "         the player's own lines (and a ';' in quotes, said but not refused) then go to\n"
         "         standard error");
    return 0;
  }
  bool files = argc == 2 && strcmp(argv[1], "--files") == 0;
  if (argc > 1 && !files) {
    fprintf(stderr, "vantor-loadcheck: unknown option '%s' (see --help)\n", argv[1]);
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The player keeps FFmpeg's own log lines quiet; so does its check.
  av_log_set_level(AV_LOG_FATAL);
  if (files) setPlayerOutputHook(sayOnStandardError);
  LoadProblem problem;
  std::vector<ScriptFile> loaded;
  if (loadDemoScript(&problem, &loaded) != 0) stopAsThePlayer(problem);
  int audio = initAudio(&problem);
  if (audio == -1) return 1;
  if (audio != 0 || playMusic(demoSettings.music, &problem) != 0 || releaseAudio(&problem) != 0)
    stopAsThePlayer(problem);
  loaded.push_back({scriptMusic, demoSettings.music, 0});
  bool cut = cutByQuotedSemicolon();
  if (files) {
    listFiles(loaded);  // what the player read, cut or not
    return 0;
  }
  if (cut) return 1;  // it plays, but not the show as written
  puts("show loads: script, pictures, videos and music");
  return 0;
}
