// The content check: the script read for its structure (statements that run
// on, unterminated quotes, words the player does not know, values it cannot
// read) and run as the player runs it, statement by statement, with the
// player's lines kept off the screen and its fatal exit turned into a
// problem of that line; then every slot, the video and the music looked at
// for what the show needs of them. Nothing is drawn and nothing is played.
//
// A mistake that moves the textures to other roles, or keeps the player from
// reading what follows, is named once, where it is made; the problems it
// brings about further on are folded into that one message.
extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checkmedia.h"
#include "common/messages.h"
#include "preview.h"
#include "script/script.h"
#include "scriptlines.h"
#include "textures/textures.h"
#include "common/timetext.h"
#include "videosize.h"

static const int32_t trackedSlots = showRoleCount + 64;

// What the check learns while the script runs; written by checkStatement.
struct CheckState {
  CheckReport* report;
  const char* scriptPath;
  ScriptLines script;
  uint32_t slotLines[trackedSlots];  // line that filled each slot (0: none)
  std::string slotPaths[trackedSlots];
  bool slotFailed[trackedSlots];     // its file stopped the player
  bool slotExplained[trackedSlots];  // its statement's own problem says what became of it
  uint32_t musicLine;                // line of the "set music" in force (0: the built-in music)
  uint32_t screenLine;               // line of the last "set scrX" / "set scrY" of a size no window shows
  uint32_t sizeLine;                 // line of the last "set scrX" / "set scrY"
  uint32_t lastSetLine;
  uint32_t lastTextureLine;
  uint32_t lastStatementLine;
  int32_t episode;                   // the episode as the player has it
  // Folding: what a structure problem already explains.
  int32_t shiftFromSlot;             // roles from this slot on hold other lines' files (INT_MAX: none)
  bool countExplained;               // the number of textures is explained
  bool screenExplained;
  std::string screenNote;            // why the screen size is what it is, when a value was not digits
  bool musicExplained;
  bool episodeExplained;             // textures refused for want of an episode are explained
  uint32_t quoteLine;                // an unterminated quote: the rest of the script is its consequence
  size_t quoteProblem;               // its problem's place in the report
  uint32_t outsideFirstLine;         // first texture refused outside an episode, unexplained
  uint32_t outsideCount;
  std::vector<std::string> said;     // the player's lines of the statement running
  bool quotedSemicolonTail;          // the statement after a ";" in quotes: the rest of the cut name
  size_t tableFullProblem;           // the one problem that says the table is full
  uint32_t tableFullCount;           // texture statements past the table's end
  std::string tableFullText;
};
static CheckState check;

static void addProblem(uint32_t line, const std::string& text, bool warning = false) {
  check.report->problems.push_back({line, text, warning});
}

// ---- running the player's statement ------------------------------------

static void keepPlayerLine(bool fileError, const char* text) {
  if (!fileError) check.said.push_back(text);
}

// Runs one statement as the player does, its lines kept in check.said; true
// when it would have ended the player (`problem` then says why).
static bool runPlayerStatement(const char* text, LoadProblem* problem) {
  check.said.clear();
  *problem = LoadProblem{};
  PlayerOutputHook savedHook = setPlayerOutputHook(keepPlayerLine);
  bool stopped = executeStatement(text, problem) != 0;
  setPlayerOutputHook(savedHook);
  return stopped;
}

// ---- the structure -------------------------------------------------------

static std::string slotText(int32_t slot) { return "slot " + std::to_string(slot) + " (" + slotRoleName(slot) + ")"; }

// The first line after `after` whose first word is "texture" (0: none).
static uint32_t nextTextureLine(uint32_t after) {
  for (uint32_t n = after + 1; n <= check.script.lines.size(); n++)
    if (!check.script.lines[n - 1].startsInQuote && check.script.lines[n - 1].firstWord == "texture") return n;
  return 0;
}

// A texture statement the player never runs, which would have filled
// `slot`: every later texture moves up one role. Returns what that does.
static std::string loseTexture(int32_t slot, uint32_t after) {
  check.shiftFromSlot = std::min(check.shiftFromSlot, slot);
  check.countExplained = true;
  uint32_t next = nextTextureLine(after);
  if (next) return "from line " + std::to_string(next) + " on each file fills the role of the line above";
  return slot < showRoleCount ? slotText(slot) + " stays empty: the show draws " + emptyRoleEffect(slot) : "";
}

// The last line with content before line `line`.
static uint32_t contentLineBefore(uint32_t line) {
  for (uint32_t n = line - 1; n >= 1; n--)
    if (check.script.lines[n - 1].hasContent) return n;
  return line;
}

// A statement whose ";" is missing runs on into the next line that starts
// with a command; true when it did (and the problem is named).
static bool reportRunOn(const char* text, uint32_t line, uint32_t endLine, int32_t nextSlot) {
  uint32_t into = 0;
  for (uint32_t n = line + 1; n <= endLine && n <= check.script.lines.size(); n++) {
    const ScriptLine& l = check.script.lines[n - 1];
    if (!l.startsInQuote && isCommandWord(l.firstWord)) {
      into = n;
      break;
    }
  }
  if (!into) return false;
  std::string swallowed = check.script.lines[into - 1].firstWord;
  std::string said = "the statement runs on into line " + std::to_string(into) + " (missing `;`?)";
  bool isTexture = strncmp(text, "texture ", 8) == 0;
  if (swallowed == "texture") {
    loseTexture(nextSlot + (isTexture && check.episode >= 1 ? 1 : 0), into);
    said += "; from line " + std::to_string(into) + " on each file fills the role of the line above";
  } else if (swallowed == "episode") {
    check.episodeExplained = true;
    check.countExplained = true;
    said += "; the episode of line " + std::to_string(into) + " never begins, so the player ignores every texture after it";
  } else {
    said += "; the player takes both lines as one statement, and the `" + swallowed + "` of line " +
            std::to_string(into) + " never runs";
  }
  if (strncmp(text, "set scr", 7) == 0) check.screenExplained = true;
  if (strncmp(text, "set music", 9) == 0) check.musicExplained = true;
  addProblem(contentLineBefore(into), said);
  return true;
}

// A command word the player does not know; true when named.
static bool reportUnknownCommand(const std::string& command, const char* text, uint32_t line, uint32_t endLine,
                                 int32_t nextSlot) {
  if (isCommandWord(command)) return false;
  std::string meant = likelyMeant(command, {"texture", "episode", "script", "set"});
  bool looksLikeTexture = meant == "texture" || (meant.empty() && strstr(text, "= Load"));
  std::string said = "`" + command + "` is not a command";
  if (!meant.empty()) said += " (did you mean `" + meant + "`?)";
  said += "; the player skips this statement";
  if (command.empty()) said = "this statement has no command word; the player skips it";
  if (looksLikeTexture && check.episode >= 1) {
    std::string effect = loseTexture(nextSlot, endLine);
    if (!effect.empty()) said += ", and " + effect;
  } else if (meant == "episode") {
    check.episodeExplained = true;
    check.countExplained = true;
    said += ", so no episode begins and the player ignores every texture after it";
  } else if (meant.empty()) {
    said += "; the commands are set, episode, texture and script";
  }
  addProblem(line, said);
  return true;
}

// A value written with double quotes, which the script does not know. A
// double quote inside a single-quoted name is the name's own character.
static bool hasDoubleQuotes(const std::string& value) {
  return !value.empty() && value.front() != '\'' && value.find('"') != std::string::npos;
}

static std::string withoutDoubleQuotes(std::string value) {
  value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
  return value;
}

// "set NAME = VALUE": its name and value; true when named.
static bool reportSet(const char* text, uint32_t line) {
  const char* rest = text[3] ? text + 4 : "";
  const char* nameEnd = strchr(rest, ' ');
  check.lastSetLine = line;
  if (!nameEnd || nameEnd[1] != '=' || nameEnd[2] != ' ') {
    addProblem(line, "a set statement needs NAME = VALUE, as in `set scrX = 800;`; the player stops here (\"Error in demo.script at line: " +
                         std::string(text) + "\")");
    return true;
  }
  std::string name(rest, nameEnd), value(nameEnd + 3);
  if (name == "scrX" || name == "scrY") {
    if (parseDecimal(value.c_str()) <= 0) check.screenLine = line;  // a size no window shows
    check.sizeLine = line;
    std::string digits = value;
    bool trailingSpace = !digits.empty() && digits.back() == ' ';
    if (trailingSpace) digits.pop_back();
    std::string message = "(\"Error: " + name + " should be integer!\") and no window opens";
    if (trailingSpace && parseDecimal(digits.c_str()) >= 0) {
      addProblem(line, "the value `" + value + "` ends in a space (before the `;`), so the player reads " + name +
                           " as -1 " + message + "; write `set " + name + " = " + digits + ";`");
    } else if (hasDoubleQuotes(value) || value.find('\'') != std::string::npos) {
      addProblem(line, "numbers take no quotes: the player reads " + name + " as -1 " + message + "; write `set " + name +
                           " = " + withoutDoubleQuotes(value) + ";` without quotes");
    } else if (parseDecimal(value.c_str()) < 0) {
      // Said with the screen size it makes, on this line.
      check.screenNote = "; " + name + " `" + value + "` is not plain decimal digits, so the player reads -1 (\"Error: " +
                         name + " should be integer!\")";
      return true;
    } else {
      return false;
    }
    check.screenExplained = true;
    return true;
  }
  if (name == "music") {
    check.musicLine = line;
    if (hasDoubleQuotes(value)) {
      addProblem(line, "double quotes are not the script's quotes: the player looks for a file named " + value +
                           ", quotes and all; write '" + withoutDoubleQuotes(value) + "' in single quotes");
      check.musicExplained = true;
      return true;
    }
    if (value.size() > 1 && value.back() == ' ' && value[value.size() - 2] == '\'') {
      std::string path = value.substr(value.front() == '\'' ? 1 : 0);
      addProblem(line, "the value ends in a space (before the `;`), so the player looks for the music `" + path +
                           "` (a quote and a space at its end); remove the space");
      check.musicExplained = true;
      return true;
    }
    return false;
  }
  std::string meant = likelyMeant(name, {"scrX", "scrY", "music"});
  addProblem(line, "`" + name + "` is not a setting" + (meant.empty() ? "" : " (did you mean `" + meant + "`?)") +
                       "; the player ignores it; the variables are scrX, scrY and music");
  return true;
}

// "episode N"; true when named.
static bool reportEpisode(const char* text, uint32_t line) {
  std::string value(text[7] ? text + 8 : "");
  check.episode = parseDecimal(value.c_str());
  if (check.episode >= 1) return false;
  std::string digits = value;
  bool trailingSpace = !digits.empty() && digits.back() == ' ';
  if (trailingSpace) digits.pop_back();
  if (trailingSpace && parseDecimal(digits.c_str()) >= 1)
    addProblem(line, "the value `" + value + "` ends in a space (before the `;`), so the player reads the episode as -1 and ignores every texture after it; write `episode " +
                         digits + ";`");
  else
    addProblem(line, "the player reads the episode as " + std::to_string(check.episode) +
                         " and ignores every texture after it; write `episode 1;`");
  check.episodeExplained = true;
  check.countExplained = true;
  return true;
}

// What kind of file `path` holds, when the loader named for it would not take it.
// The advice goes by the slot's role, so that it never leads to another
// message: a picture named for the backdrop is told to name a video there.
static std::string wrongLoader(const std::string& function, const std::string& path, int32_t slot) {
  PngHeader header;
  bool isPicture = readPngHeaderOnly(path.c_str(), &header);
  bool videoRole = slot == backdropSlot, pictureRole = slot > 0 && slot < showRoleCount;
  if (function == "LoadAVI" && isPicture && videoRole)
    return "`" + path + "` is a PNG picture, not a video, whatever its name; " + slotText(slot) +
           " shows a video: name a video file on this line (a still picture would stand still there)";
  if (function == "LoadAVI" && isPicture)
    return "`" + path + "` is a picture, not a video; load it with LoadPNG";
  // A file named as a picture is not asked whether it is a video: a broken
  // picture is the player's stop, said as such.
  std::string lower = path;
  for (char& c : lower) c = (char)tolower((unsigned char)c);
  bool namedPng = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
  if (function == "LoadPNG" && !isPicture && !namedPng) {
    VideoProbe probe;
    probeVideoFile(path.c_str(), &probe);
    if (probe.decodes && pictureRole)
      return "`" + path + "` is a video, not a picture; " + slotText(slot) +
             " shows a picture: name a PNG picture on this line (LoadPNG)";
    if (probe.decodes) return "`" + path + "` is a video, not a picture; load it with LoadAVI";
  }
  return "";
}

// "texture DEFINITION", taking slot `slot`; true when named. Outside an
// episode the player refuses it: that is said once, for the first.
static bool reportTexture(const char* text, uint32_t line, int32_t slot) {
  check.lastTextureLine = line;
  if (check.episode < 1) {
    if (!check.episodeExplained && !check.outsideFirstLine) check.outsideFirstLine = line;
    check.outsideCount++;
    return true;
  }
  TextureDefinitionParts parts;
  int split = splitTextureDefinition(text[7] ? text + 8 : "", &parts);
  std::string empty = slot < showRoleCount ? "; " + slotText(slot) + " stays empty: the show draws " + emptyRoleEffect(slot) : "";
  if (split == -1) {
    addProblem(line, "a texture needs NAME = FUNCTION('file'), as in `texture slide1 = LoadPNG('data/slide1.png');`" + empty);
  } else if (split == -2) {
    addProblem(line, "the file of a texture goes in parentheses, as in LoadPNG('data/slide1.png') (the player says \"Error in texture definition!\")" + empty);
  } else if (parts.function != "LoadPNG" && parts.function != "LoadAVI") {
    std::string meant = likelyMeant(parts.function, {"LoadPNG", "LoadAVI"});
    addProblem(line, "`" + parts.function + "` is not a texture function" + (meant.empty() ? "" : " (did you mean `" + meant + "`?)") +
                         "; the functions are LoadPNG and LoadAVI (the player says \"Invalid procedure init function!\")" + empty);
  } else if (hasDoubleQuotes(parts.path)) {
    addProblem(line, "the file name is in double quotes: the script quotes with single quotes, so the player looks for a file named " +
                         parts.path + ", quotes and all, and stops; write " + parts.function + "('" +
                         withoutDoubleQuotes(parts.path) + "')");
  } else {
    std::string wrong = wrongLoader(parts.function, parts.path, slot);
    if (wrong.empty()) return false;
    addProblem(line, wrong);
  }
  if (slot < trackedSlots) check.slotExplained[slot] = true;
  return true;
}

// Names what is wrong with one statement's structure, before it runs; true
// when it did (the player's own lines for it are then not repeated).
static bool reportStructure(const char* text, uint32_t line, uint32_t endLine) {
  int32_t nextSlot = textureTable.lastIndex + 1;
  if (check.quoteLine && line >= check.quoteLine) return true;  // the quote's consequence
  if (reportRunOn(text, line, endLine, nextSlot)) return true;
  const char* space = strchr(text, ' ');
  std::string command(text, space ? (size_t)(space - text) : strlen(text));
  if (reportUnknownCommand(command, text, line, endLine, nextSlot)) return true;
  if (command == "set") return reportSet(text, line);
  if (command == "episode") return reportEpisode(text, line);
  if (command == "texture") return reportTexture(text, line, nextSlot);
  return false;
}

// A quote opened on a line and still open at its end: the player reads on
// to the next "'" and the rest of the script goes wrong. Named on its line.
static void reportUnterminatedQuote() {
  for (uint32_t n = 1; n <= check.script.lines.size(); n++) {
    const ScriptLine& l = check.script.lines[n - 1];
    if (l.startsInQuote || !l.endsInQuote) continue;
    check.quoteLine = n;
    check.quoteProblem = check.report->problems.size();
    check.countExplained = check.screenExplained = check.musicExplained = check.episodeExplained = true;
    addProblem(n, "the quote opened on this line is not closed (`" + lineContent(l) +
                      "`): the player reads on to the next quote, takes a file name cut short and misreads every line after it; close the quote");
    return;
  }
}

// Text after the last ";" is never run; named at its first line.
static void reportMissingLastSemicolon() {
  uint32_t tail = check.script.tailLine;
  if (!tail || (check.quoteLine && tail >= check.quoteLine)) return;
  const ScriptLine& l = check.script.lines[tail - 1];
  std::string said = "this statement has no `;` at its end, so the player never runs it; end it with `;`";
  if (l.firstWord == "texture" && check.episode >= 1) {
    std::string effect = loseTexture(textureTable.lastIndex + 1, tail);
    if (!effect.empty()) said += " (" + effect + ")";
  }
  addProblem(tail, said);
}

// One line the player said about a statement nothing above explains.
static void reportPlayerLine(uint32_t line, const std::string& said) {
  static const char* const notProblems[] = {
      "[process_file] color_type",  // reported with the picture's own check
  };
  for (const char* start : notProblems)
    if (said.compare(0, strlen(start), start) == 0) return;
  // Every texture past the table's end is skipped alike: said once, counted.
  if (said.rfind("Texture table full", 0) == 0) {
    if (check.tableFullCount++ == 0) {
      check.tableFullProblem = check.report->problems.size();
      check.tableFullText = "the player says \"" + said + "\"";
      addProblem(line, check.tableFullText);
    } else {
      check.report->problems[check.tableFullProblem].text =
          check.tableFullText + " and skips the " + std::to_string(check.tableFullCount - 1) +
          " texture statements after it alike, the last at line " + std::to_string(line);
    }
    return;
  }
  addProblem(line, "the player says \"" + said + "\"");
}

// A ";" inside quotes ends the statement (the script's rule), cutting the
// name short: said at that statement, and the rest of the name, which the
// player reads as a statement of its own, is its consequence. True when it
// was either.
static bool reportQuotedSemicolon(const char* text, uint32_t line) {
  if (check.quotedSemicolonTail) {
    check.quotedSemicolonTail = false;
    return true;
  }
  // A quote left open is named as such, with what follows as its consequence.
  if (!statementEndsInQuote || (check.quoteLine && line >= check.quoteLine)) return false;
  check.quotedSemicolonTail = true;
  int32_t slot = textureTable.lastIndex + 1;  // a texture statement takes it all the same
  if (strncmp(text, "texture ", 8) == 0 && check.episode >= 1 && slot >= 0 && slot < trackedSlots)
    check.slotExplained[slot] = true;
  std::string kept = text;
  addProblem(line, "a `;` inside quotes ends the statement there (the script's rule: `;` always ends one), so the player reads `" +
                       kept + "` and takes the rest of the name for a statement of its own; a file name cannot hold `;`: rename the file");
  return true;
}

// The statement callback: names its structure, runs it and notes what it did.
static int checkStatement(const char* text) {
  uint32_t line = statementLine, endLine = statementEndLine;
  check.lastStatementLine = line;
  int32_t lastBefore = textureTable.lastIndex;
  const char* musicBefore = demoSettings.music;
  bool explained = reportQuotedSemicolon(text, line) || reportStructure(text, line, endLine);
  std::string file = textureStatementFile(text);
  if (!file.empty()) check.report->namedFiles.push_back(file);
  if (check.quoteLine >= line && check.quoteLine <= endLine && !file.empty())
    check.report->problems[check.quoteProblem].text += " (the player looks for `" + file + "`)";
  LoadProblem problem;
  bool stopped = runPlayerStatement(text, &problem);

  int32_t slot = textureTable.lastIndex;
  if (slot > lastBefore && slot < trackedSlots) {
    check.slotLines[slot] = line;
    check.slotPaths[slot] = file;
    check.slotFailed[slot] = stopped;
  }
  if (demoSettings.music != musicBefore) check.musicLine = line;
  if (stopped && !explained) {
    std::string why = !problem.line[0]   ? std::string(problem.reason) + "\""
                      : problem.reason[0] ? std::string(problem.line) + "\" (" + problem.reason + ")"
                                          : std::string(problem.line) + "\"";
    std::string hint = relativeToScriptHint(check.scriptPath, file);
    addProblem(line, "the player stops here with an error: \"" + why + (hint.empty() ? "; fix or replace the file" : hint));
  }
  if (stopped && !check.report->stopped) {
    check.report->stopped = true;
    // The problem named for this statement (by its structure, or just above) says why it stops.
    check.report->stop = {line, "the player stops at this line", false};
    for (const CheckProblem& p : check.report->problems)
      if (p.line >= line) check.report->stop = p;
  }
  if (explained || stopped) return 0;
  // Each piece the player wrote, cut at its line ends: a text without one is a line of its own here.
  for (const std::string& piece : check.said) {
    size_t from = 0;
    while (from < piece.size()) {
      size_t end = piece.find('\n', from);
      if (end == std::string::npos) end = piece.size();
      if (end > from) reportPlayerLine(line, piece.substr(from, end - from));
      from = end + 1;
    }
  }
  return 0;
}

// ---- the slots -------------------------------------------------------------

static bool isPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

static std::string sizeText(int32_t w, int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// True when the role of slot i is the one its line was written for.
static bool roleHolds(int32_t i) { return i < check.shiftFromSlot; }

// Captions lie on a quad larger than the screen: letters in the outer tenth
// of the picture on any side fall off it. A warning, naming where.
static void checkCaptionMargins(const TextureSlot& slot, uint32_t line, const std::string& where) {
  CaptionExtent extent;
  if (!findCaptionExtent(slot.pixels, slot.width, slot.height, &extent)) return;
  int32_t marginX = slot.width / 10, marginY = slot.height / 10;
  if (extent.left >= marginX && extent.top >= marginY && extent.right < slot.width - marginX &&
      extent.bottom < slot.height - marginY)
    return;
  char text[160];
  snprintf(text, sizeof text, " has letters within the outer 10 %% of the picture (they reach x %d to %d, y %d to %d of %dx%d)",
           extent.left, extent.right, extent.top, extent.bottom, slot.width, slot.height);
  addProblem(line, where + text + "; the quad is larger than the screen, so they are cut off; keep them inside the middle 80 %",
             true);
}

// The checks of one picture slot.
static void checkPictureSlot(int32_t i, const TextureSlot& slot, uint32_t line, const std::string& path) {
  std::string where = slotText(i) + ": " + path;
  bool role = roleHolds(i);
  if (i == 0 && role) addProblem(line, where + " is a picture; the backdrop then stands still; name a video (LoadAVI) on this line");
  if (!isPowerOfTwo(slot.width) || !isPowerOfTwo(slot.height))
    addProblem(line, where + " is " + sizeText(slot.width, slot.height) +
                         "; OpenGL 1.1 drivers need power-of-two sizes (such as 256, 512, 1024); scale it");
  if (role && i >= 1 && i <= 3 && slot.width != slot.height)
    addProblem(line, where + " is " + pictureShapeText(slot.width, slot.height) +
                         "; slides are drawn on a square (1:1), so make it square");
  std::string shape = role && i >= 5 ? roleShapeMismatch(i, slot.width, slot.height) : "";
  if (!shape.empty()) addProblem(line, where + " " + shape, true);
  PngHeader header;
  if (readPngHeaderOnly(path.c_str(), &header) && !header.rgba)
    addProblem(line, where + " is " + header.kindText + ", not 8-bit RGBA; the player converts it with a warning; save it as 8-bit RGBA");
  if (role && i >= 5 && i <= 11) {
    double contrast = captionContrast(slot.pixels, slot.width, slot.height);
    if (contrast < minCaptionContrast) {
      char text[64];
      snprintf(text, sizeof text, "%.2f:1", contrast);
      addProblem(line, where + ": its strongest pixel reaches only " + text +
                           " over the warm ground at a third of opacity (2:1 wanted); make the text darker and opaque");
    }
    checkCaptionMargins(slot, line, where);
  }
}

// The checks of one video slot; fills `size` with what the table shows and
// `undecodable` with whether no picture could be decoded.
static void checkVideoSlot(int32_t i, const TextureSlot& slot, uint32_t line, const std::string& path,
                           std::string* size, bool* undecodable) {
  std::string where = slotText(i) + ": " + path;
  VideoProbe probe;
  probeVideoFile(path.c_str(), &probe);
  *undecodable = !probe.decodes;
  char text[128];
  snprintf(text, sizeof text, "%s, %lld pictures (%.1f s of show)", sizeText(slot.width, slot.height).c_str(),
           (long long)probe.pictures, probe.pictures * 0.040);
  *size = text;
  if (i != 0) {
    if (roleHolds(i))
      addProblem(line, where + " is a video in a picture's role; the show draws " + emptyRoleEffect(i) +
                           "; name a PNG picture (LoadPNG) on this line");
    return;
  }
  if (!probe.decodes) {
    addProblem(line, where + ": no picture could be decoded (" + probe.why + "); convert it, e.g. to MPEG-4 in AVI");
    return;
  }
  if (!isPowerOfTwo(slot.width) || !isPowerOfTwo(slot.height))
    addProblem(line, where + " is " + sizeText(slot.width, slot.height) +
                         "; OpenGL 1.1 drivers need power-of-two sizes; scale it (such as 512x512)");
  std::string shape = roleShapeMismatch(i, slot.width, slot.height);
  if (!shape.empty()) addProblem(line, where + " " + shape, true);
  int64_t needed = backdropLastUseMs / 40 + 1;
  if (probe.pictures < needed) {
    char t[16];
    formatTimeMs((int32_t)(probe.pictures * 40), t, sizeof t);
    addProblem(line, where + " has " + std::to_string(probe.pictures) + " pictures and stands still from " + t +
                         "; the backdrop shows it up to 02:35.999 (" + std::to_string(needed) +
                         " pictures at 25 per second of show); make it longer");
  }
}

// Prints the table row of slot i (when asked) and runs its checks.
static void checkSlot(int32_t i, bool printRow) {
  const TextureSlot& slot = textureTable.slots[i];
  bool tracked = i < trackedSlots;
  uint32_t line = tracked ? check.slotLines[i] : 0;
  std::string path = tracked ? check.slotPaths[i] : "";
  bool failed = tracked && check.slotFailed[i];
  bool explained = tracked && check.slotExplained[i];
  std::string kind = slot.kind == Video ? "video" : "picture";
  std::string size = sizeText(slot.width, slot.height);
  bool empty = slot.kind == Image && !slot.pixels;
  bool quoteFolded = check.quoteLine && line >= check.quoteLine;
  bool undecodable = false;
  if (failed) {
    size = "(stops the player)";
  } else if (empty) {
    kind = "empty";
    size = "-";
    if (i < showRoleCount && roleHolds(i) && !explained && !quoteFolded)
      addProblem(line, slotText(i) + " stays empty; the show draws " + emptyRoleEffect(i));
  } else if (quoteFolded || explained) {
    // the message on its line stands for what this slot became
  } else if (slot.kind == Video) {
    checkVideoSlot(i, slot, line, path, &size, &undecodable);
  } else if (i < showRoleCount) {
    checkPictureSlot(i, slot, line, path);
  }
  check.report->rows.push_back({line, i, path, kind, size, undecodable});
  if (printRow)
    printf("%5u %5d  %-20s %-21s %-28s %-8s %s\n", line, i, slotRoleName(i), slotOnScreen(i), path.c_str(), kind.c_str(),
           size.c_str());
}

// Problems of the number of textures: empty roles at the end, unused extras.
// Named on the last texture line, after which the missing ones would go.
static void checkSlotCount() {
  int32_t count = textureTable.lastIndex + 1;
  if (check.countExplained) return;
  uint32_t line = check.lastTextureLine ? check.lastTextureLine : check.lastStatementLine;
  if (check.outsideFirstLine) return;  // said with the missing episode
  for (int32_t i = count; i < showRoleCount; i++)
    addProblem(line, "only " + std::to_string(count) + " of the show's 21 textures: " + slotText(i) +
                         " stays empty and the show draws " + emptyRoleEffect(i) + "; add a texture line for it");
  if (count > showRoleCount) {
    uint32_t firstExtra = check.slotLines[showRoleCount];
    addProblem(firstExtra, std::to_string(count - showRoleCount) +
                               " texture(s) beyond the show's 21 roles, from this line on, are loaded but never shown; remove them");
  }
}

// Textures refused for want of an episode: one message, at the first.
static void checkOutsideEpisode() {
  if (!check.outsideFirstLine) return;
  addProblem(check.outsideFirstLine,
             "no `episode 1;` before this texture: the player ignores it and the other textures outside an episode (" +
                 std::to_string(check.outsideCount) +
                 " in all, each with \"Error: texture definition outside of episode!\"); put `episode 1;` on a line before it");
}

// The music's probe, kept while the file stays the same: the preview checks
// on every reload, and decoding three minutes of music takes a while.
static void probeMusicOnce(const char* path, MusicProbe* probe) {
  static std::string lastPath;
  static std::string lastStamp;
  static MusicProbe last;
  std::string stamp = fileStamp(path);
  if (!stamp.empty() && path == lastPath && stamp == lastStamp) {
    *probe = last;
    return;
  }
  probeMusicFile(path, probe);
  lastPath = path;
  lastStamp = stamp;
  last = *probe;
}

// The music: it must decode, and last past the show's end.
static void checkMusic(bool printLength) {
  const char* path = demoSettings.music;
  MusicProbe probe;
  probeMusicOnce(path, &probe);
  check.report->musicSeconds = probe.decodes ? probe.seconds : -1;
  // The built-in music is a line before the first statement would set it.
  uint32_t line = check.musicLine ? check.musicLine : check.lastSetLine ? check.lastSetLine : 1;
  bool folded = check.musicExplained || (check.quoteLine && line >= check.quoteLine);
  if (folded) {
  } else if (!probe.decodes) {
    std::string hint = relativeToScriptHint(check.scriptPath, path);
    addProblem(line, std::string("music ") + path + " cannot be played (" + probe.why + "); the player stops at start-up" +
                         (hint.empty() ? "; name a file FFmpeg decodes (MP3, Ogg, WAV, FLAC)" : hint));
  } else if (probe.seconds * 1000 < 174000) {
    char text[160];
    snprintf(text, sizeof text, "music %s lasts %.1f s, less than the show's 174 s; ", path, probe.seconds);
    addProblem(line, std::string(text) + "the music then loops and the show never ends by itself; use a longer piece");
  }
  if (probe.decodes && printLength) printf("music %s: %.1f s\n", path, probe.seconds);
}

// The screen size as the player uses it: a negative side makes no window (the
// player stops at start-up with status 1); a side of 0 makes a window of the
// display's size on that side, but the show is drawn into a viewport
// of the size given, 0 pixels, so nothing of it is seen.
static void checkScreenSize() {
  if (check.screenExplained) return;
  // Named on the line that set it last (or the first line, for the built-in size).
  uint32_t line = check.screenLine ? check.screenLine : 1;
  int32_t x = demoSettings.scrX, y = demoSettings.scrY;
  std::string size = "the screen size " + sizeText(x, y);
  std::string fix = check.screenNote + "; set scrX and scrY to a size such as 800 and 600";
  if (x < 0 || y < 0)
    addProblem(line, size + " cannot open a window: the player stops at start-up (\"Couldn't create a surface\", status 1)" + fix);
  else if (x == 0 || y == 0)
    addProblem(line, size + " opens a window as " + (x == 0 ? "wide" : "high") + " as the display, but the show is drawn 0 pixels " +
                      (x == 0 ? "wide" : "high") + ": nothing of it is seen" + fix);
  // The capture's own rule for its default video (H.264), said as it says it.
  int largestX = 0, largestY = 0;
  std::string video = x > 0 && y > 0 ? videoSizeProblem("libx264", x, y, &largestX, &largestY) : "";
  if (!video.empty())
    addProblem(check.sizeLine ? check.sizeLine : 1, "the screen size " + video + "; vantor-capture makes stills and PNG sequences of it, or a video with --size " +
                     sizeText(largestX, largestY), true);
}

// ---- the whole check -------------------------------------------------------

// A show beyond the memory budget is refused by the player before any file
// loads: that is its one problem, named on the largest file's line, and
// nothing is loaded here either. The check runs on past a picture that stops
// the player, so what it would load after one counts too: once that picture
// is there, the player refuses the show.
bool overBudgetProblem(const std::string& bytes, CheckProblem* problem, std::vector<std::string>* files) {
  ShowMemory loaded = measureShowMemory(bytes, true);
  if (loaded.total <= loaded.budget) return false;
  ShowMemory played = measureShowMemory(bytes);
  bool now = played.total > played.budget;
  if (files)
    for (const ShowMemoryItem& item : loaded.items) files->push_back(item.cost.path);
  std::string text = (now ? "the player refuses the show before loading it: \""
                          : "once the pictures it cannot open are there, the player refuses the show before loading it: \"") +
                     overBudgetText(now ? played : loaded) + "\"; use smaller pictures or fewer of them";
  *problem = {largestShowFileLine(loaded), text, false};
  return true;
}

// True when the show is refused so.
static bool refuseOverBudget(const std::string& bytes) {
  CheckProblem refused;
  if (!overBudgetProblem(bytes, &refused, &check.report->namedFiles)) return false;
  check.report->problems.push_back(refused);
  check.report->stopped = true;
  check.report->stop = refused;
  return true;
}

void checkContent(const char* path, bool printTable, CheckReport* report) {
  *report = CheckReport{};
  check = CheckState{};
  check.scriptPath = path;
  check.report = report;
  check.shiftFromSlot = INT_MAX;
  check.episode = currentEpisode;
  std::string bytes;
  char why[256];
  ScriptReadStatus status = readScript(path, &bytes, why, sizeof why);
  if (status != scriptRead) {
    std::string text = status == scriptCannotOpen ? std::string("cannot open it (") + why + ")"
                       : status == scriptTooLarge ? std::string(why) + ": not a script"
                                                  : std::string("cannot read it (") + why + ")";
    report->problems.push_back({0, text + "; the player then runs on the built-in settings with no textures", false});
    return;
  }
  report->readable = true;
  scanScriptLines(bytes, &check.script);
  reportUnterminatedQuote();
  if (refuseOverBudget(bytes)) return;
  tokenizeScript((const unsigned char*)bytes.data(), (uint32_t)bytes.size(), checkStatement);
  reportMissingLastSemicolon();
  foldByteOrderMark(bytes, &report->problems);
  checkOutsideEpisode();

  report->screenX = demoSettings.scrX;
  report->screenY = demoSettings.scrY;
  if (printTable) printf("screen %dx%d\n", demoSettings.scrX, demoSettings.scrY);
  checkScreenSize();
  checkMusic(printTable);
  if (printTable) printf("\n line  slot  %-20s %-21s %-28s %-8s %s\n", "role", "on screen", "file", "kind", "size");
  for (int32_t i = 0; i <= textureTable.lastIndex; i++) checkSlot(i, printTable);
  checkSlotCount();
  if (check.quoteLine) {
    // Whatever else the unterminated quote brought about is its consequence.
    std::vector<CheckProblem> kept;
    for (const CheckProblem& p : report->problems)
      if (p.line <= check.quoteLine || p.text.rfind("music ", 0) == 0) kept.push_back(p);
    report->problems = kept;
  }
  std::stable_sort(report->problems.begin(), report->problems.end(),
                   [](const CheckProblem& a, const CheckProblem& b) { return a.line < b.line; });
}

std::string problemText(const char* path, const CheckProblem& problem) {
  std::string text = path;
  if (problem.line) text += ":" + std::to_string(problem.line);
  return text + ": " + (problem.warning ? "warning: " : "") + problem.text;
}

int runContentCheck(const PreviewOptions* o) {
  av_log_set_level(AV_LOG_FATAL);  // the decoders' remarks are not problems of the show; each file gets one line
  CheckReport report;
  if (o->json) {
    checkContent(o->scriptPath, false, &report);
    size_t problems = 0;
    for (const CheckProblem& p : report.problems) {
      printf("%s\n", problemJson(o->scriptPath, p).c_str());
      problems += !p.warning;
    }
    return problems ? 1 : 0;
  }
  printf("Content check of %s\n\n", o->scriptPath);
  checkContent(o->scriptPath, true, &report);
  if (!report.readable) {
    printf("%s: %s\n", o->scriptPath, report.problems.front().text.c_str());
    return 1;
  }
  size_t warnings = 0;
  for (const CheckProblem& p : report.problems) warnings += p.warning;
  size_t problems = report.problems.size() - warnings;
  if (report.problems.empty()) {
    printf("\nNo problems found.\n");
    return 0;
  }
  std::string counts = problems ? std::to_string(problems) + (problems == 1 ? " problem" : " problems") : "No problems";
  if (warnings) counts += std::string(problems ? " and " : ", ") + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  printf("\n%s:\n", counts.c_str());
  for (const CheckProblem& p : report.problems) printf("%s\n", problemText(o->scriptPath, p).c_str());
  return problems ? 1 : 0;
}
