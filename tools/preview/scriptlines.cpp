// The script's lines for the content check, read with the tokenizer's rules:
// "#" outside quotes starts a comment up to the line end, every "'" outside
// comments opens or closes a quote, and ";" ends a statement even in quotes.
#include "scriptlines.h"

#include <algorithm>
#include <cctype>

static bool isWordChar(unsigned char c) { return isalnum(c) || c == '_'; }

void scanScriptLines(const std::string& bytes, ScriptLines* scan) {
  *scan = ScriptLines{};
  bool inQuote = false, inComment = false;
  ScriptLine current{"", "", false, false, false};
  bool wordOpen = true;  // the first word may still grow
  auto endLine = [&] {
    current.endsInQuote = inQuote;
    scan->lines.push_back(current);
    current = ScriptLine{"", "", false, inQuote, false};
    inComment = false;
    wordOpen = true;
  };
  for (unsigned char c : bytes) {
    // Lines are counted at line feeds, as the tokenizer counts them; a
    // carriage return ends a comment all the same.
    if (c == '\n') {
      endLine();
      continue;
    }
    if (c == '\r') {
      inComment = false;
      continue;
    }
    current.text += (char)c;
    if (inComment) continue;
    if (c == '#' && !inQuote) {
      inComment = true;
      wordOpen = false;
      continue;
    }
    bool space = c == ' ' || c == '\t';
    uint32_t lineNumber = (uint32_t)scan->lines.size() + 1;
    if (c == ';') {
      scan->lastSemicolonLine = lineNumber;
      scan->tailLine = 0;
    } else if (!space) {
      if (!scan->tailLine) scan->tailLine = lineNumber;
    }
    if (!space) current.hasContent = true;
    if (wordOpen && !current.startsInQuote && !space) {
      if (isWordChar(c)) current.firstWord += (char)c;
      else wordOpen = false;
    } else if (wordOpen && space && !current.firstWord.empty()) {
      wordOpen = false;
    }
    if (c == '\'') inQuote = !inQuote;
  }
  if (!current.text.empty()) endLine();
}

std::string lineContent(const ScriptLine& line) {
  std::string text = line.text;
  bool inQuote = line.startsInQuote;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\'') inQuote = !inQuote;
    if (text[i] == '#' && !inQuote) {
      text.resize(i);
      break;
    }
  }
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

bool isCommandWord(const std::string& word) {
  return word == "set" || word == "episode" || word == "texture" || word == "script";
}

// Edit distance (insertions, deletions, changes and swaps of neighbours), case aside.
static size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    for (size_t j = 1; j <= b.size(); j++) {
      bool same = tolower((unsigned char)a[i - 1]) == tolower((unsigned char)b[j - 1]);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && tolower((unsigned char)a[i - 1]) == tolower((unsigned char)b[j - 2]) &&
          tolower((unsigned char)a[i - 2]) == tolower((unsigned char)b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

std::string likelyMeant(const std::string& word, const std::vector<std::string>& choices) {
  if (word.size() < 2 || word.size() > 64) return "";
  for (const std::string& choice : choices) {
    // Short words allow one slip, longer ones two.
    size_t allowed = choice.size() <= 4 ? 1 : 2;
    if (editDistance(word, choice) <= allowed) return choice;
  }
  return "";
}
