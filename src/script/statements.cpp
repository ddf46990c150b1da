// Statement interpreter: carries out one normalised statement of the script
// ("set", "texture", "episode", "script").
//
// Statements are cut at the single spaces of the normal form, so "set" looks
// for " = " right after the variable name and takes everything after it as
// the value, a trailing space included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/messages.h"
#include "script/script.h"
#include "textures/textures.h"

static const DemoSettings builtInSettings = {800, 600, 32, "data/music.mp3"};

DemoSettings demoSettings = builtInSettings;  // written by "set"; read by start-up and the tools
int32_t currentEpisode = 0;                   // written by "episode"; read by "texture"

enum { compareLimit = 4096 };  // positions stringsEqual looks at

// Stores a screen size; a value that is not a plain decimal number (-1, or
// anything that wrapped negative) gets its message without a line end.
static void setScreenSize(int32_t* size, const char* value, const char* message) {
  int32_t v = parseDecimal(value);
  if (v < 0) sayPlayerLine("%s", message);
  *size = v;
}

// "set NAME = VALUE": changes one setting; 0. A statement without " = "
// right after the name stops the show: -1, with why in `problem`.
static int runSet(const char* text, const char* rest, LoadProblem* problem) {
  const char* nameEnd = strchr(rest, ' ');
  if (!nameEnd || nameEnd[1] != '=' || nameEnd[2] != ' ') {
    std::string line = std::string("Error in demo.script at line: ") + text;
    std::string reason = std::string("a set statement needs \"NAME = VALUE\": ") + text;
    noteLoadProblem(problem, demoScriptPath, line.c_str(), reason.c_str());  // the script being read
    return -1;
  }
  char* name = strndup(rest, (size_t)(nameEnd - rest));
  char* value = strdup(nameEnd + 3);

  if (stringsEqual(name, "scrX")) {
    setScreenSize(&demoSettings.scrX, value, "Error: scrX should be integer!");
  } else if (stringsEqual(name, "scrY")) {
    setScreenSize(&demoSettings.scrY, value, "Error: scrY should be integer!");
  } else if (stringsEqual(name, "music")) {
    stripOptionalQuotes(value);
    // A later "set music" replaces an earlier one, which nothing else holds.
    if (demoSettings.music != builtInSettings.music) free((void*)demoSettings.music);
    demoSettings.music = value;  // lives until exit
    value = nullptr;
  } else {
    sayPlayerLine("Unknown variable name: %s\n", name);
  }
  free(name);
  free(value);
  return 0;
}

// "texture DEFINITION": takes the next slot and hands the definition on;
// refused outside an episode and once the table is full. -1 when its file
// cannot be loaded (why in `problem`), else 0.
static int runTexture(const char* definition, LoadProblem* problem) {
  if (currentEpisode < 1) {
    sayPlayerLine("Error: texture definition outside of episode!\n");
    sayPlayerLine("episode %i\n", currentEpisode);
    return 0;
  }
  int32_t slotIndex = allocateTextureSlot();
  if (slotIndex < 0) {
    sayPlayerLine("Texture table full (%d slots), definition skipped: %s\n", (int)textureSlotCount,
           definition);
    return 0;
  }
  return defineTexture(currentEpisode, slotIndex, definition, problem) == -2 ? -1 : 0;
}

// Executes one normalised statement: 0, or -1 when it stops the show (a
// malformed "set", a texture file that cannot be loaded), why in `problem`.
int executeStatement(const char* text, LoadProblem* problem) {
  const char* space = strchr(text, ' ');
  std::string command(text, space ? (size_t)(space - text) : strlen(text));
  const char* rest = space ? space + 1 : "";

  if (stringsEqual(command.c_str(), "set")) {
    return runSet(text, rest, problem);
  } else if (stringsEqual(command.c_str(), "texture")) {
    return runTexture(rest, problem);
  } else if (stringsEqual(command.c_str(), "episode")) {
    currentEpisode = parseDecimal(rest);
  } else if (stringsEqual(command.c_str(), "script")) {
    // accepted; does nothing
  } else {
    sayPlayerLine("Unknown command in demo.script: %s\n", command.c_str());
  }
  return 0;
}

// The value a normalised "set music = VALUE" gives the music path; false for
// any other statement.
static bool musicStatementValue(const char* text, std::string* value) {
  if (strncmp(text, "set music = ", 12) != 0) return false;
  std::string kept(text + 12);
  stripOptionalQuotes(&kept[0]);
  value->assign(kept.c_str());
  return true;
}

bool statementFile(const char* text, ScriptFile* file) {
  if (musicStatementValue(text, &file->path)) {
    file->kind = scriptMusic;
    return true;
  }
  const char* space = strchr(text, ' ');
  if (!space || std::string(text, (size_t)(space - text)) != "texture") return false;
  TextureDefinitionParts parts;
  if (splitTextureDefinition(space + 1, &parts) != 0) return false;
  if (parts.function != "LoadPNG" && parts.function != "LoadAVI") return false;
  file->kind = parts.function == "LoadAVI" ? scriptVideo : scriptPicture;
  file->path = parts.path;
  return true;
}

const char* builtInMusicPath() { return builtInSettings.music; }

std::string textureStatementFile(const char* text) {
  const char* space = strchr(text, ' ');
  if (!space || std::string(text, (size_t)(space - text)) != "texture") return "";
  TextureDefinitionParts parts;
  return splitTextureDefinition(space + 1, &parts) == 0 ? parts.path : "";
}

// 1 when both strings end at the same position, 0 at the first difference;
// strings that agree over all 4096 positions examined compare unequal.
int stringsEqual(const char* a, const char* b) {
  for (int i = 0; i < compareLimit; i++) {
    if (a[i] != b[i]) return 0;
    if (a[i] == 0) return 1;
  }
  return 0;
}

// Plain decimal digits to a number, wrapping around in 32 bits; "" gives 0,
// and -1 comes at the first character that is not a digit.
int32_t parseDecimal(const char* text) {
  uint32_t value = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10u + (uint32_t)(*p - '0');
  }
  return (int32_t)value;
}

void resetScriptForTests() {
  demoSettings = builtInSettings;
  currentEpisode = 0;
}

DemoSettings beginScriptRerun() {
  DemoSettings before = demoSettings;
  demoSettings.music = strdup(before.music);
  currentEpisode = 0;
  return before;
}

void abandonScriptRerun(const DemoSettings& before) { demoSettings = before; }
