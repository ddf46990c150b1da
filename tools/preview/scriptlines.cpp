// What the content check reads in the script's lines: their content, the
// command words and the slips of them.
#include "scriptlines.h"

#include <algorithm>
#include <cctype>

std::string lineContent(const ScriptLine& line) { return line.content; }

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
