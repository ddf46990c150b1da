// Messages of the check that name a cause the player's own words hide: a
// byte-order mark at the script's start, and a file written relative to the
// script's folder when paths are relative to the folder the player runs in.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "preview.h"

static const char byteOrderMark[] = "\xEF\xBB\xBF";

static std::string withoutByteOrderMarks(std::string text) {
  for (size_t at; (at = text.find(byteOrderMark)) != std::string::npos;) text.erase(at, 3);
  return text;
}

void foldByteOrderMark(const std::string& bytes, std::vector<CheckProblem>* problems) {
  if (bytes.compare(0, 3, byteOrderMark) != 0) return;
  std::string said =
      "the script starts with a UTF-8 byte-order mark (the bytes EF BB BF, unseen in most editors), which the "
      "player reads as part of the first statement";
  std::string fix = "; save the script as UTF-8 without a byte-order mark";
  // The first statement's own problem (a command that is no command, a
  // comment that runs on into the next statement) is the mark's doing: what
  // it brings about stays, after the mark named as the cause.
  for (CheckProblem& p : *problems) {
    if (p.warning || p.line == 0) continue;
    bool mark = p.text.find(byteOrderMark) != std::string::npos;
    bool runsOn = p.text.rfind("the statement runs on into", 0) == 0;
    if (!mark && !runsOn) continue;
    size_t cut = p.text.find("; ");
    std::string effect = cut == std::string::npos ? "" : withoutByteOrderMarks(p.text.substr(cut + 2));
    size_t list = effect.find("; the commands are");  // the mark made the command unknown, not a typo
    if (list != std::string::npos) effect.erase(list);
    bool comment = bytes.size() > 3 && bytes[3] == '#';
    if (runsOn && comment) effect = "its comment on line 1 is then no comment" + (effect.empty() ? "" : ", so " + effect);
    p.text = said + (effect.empty() ? "" : ": " + effect) + fix;
    return;
  }
  problems->insert(problems->begin(), CheckProblem{1, said + fix, false});
}

static bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string relativeToScriptHint(const char* scriptPath, const std::string& file) {
  if (file.empty() || file[0] == '/' || exists(file)) return "";
  std::string script = scriptPath;
  size_t slash = script.rfind('/');
  if (slash == std::string::npos) return "";  // the script is in the folder the player runs in
  std::string besideScript = script.substr(0, slash + 1) + file;
  if (!exists(besideScript)) return "";
  char folder[PATH_MAX];
  std::string here = getcwd(folder, sizeof folder) ? folder : ".";
  return "; paths in the script are relative to the folder the player runs in (" + here +
         "), not to the script's folder, where `" + file + "` is: write '" + besideScript + "'";
}
