// scriptlines: the script's lines as the content check sees them before the
// tokenizer joins them: where each line's first word starts, whether a quote
// runs past its end, where the last ";" is. The check names the lines where
// the structure goes wrong (a missing ";", an unterminated quote) from this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScriptLine {
  std::string text;       // the line as written, without its line end
  std::string firstWord;  // letters, digits and "_" at the start of its content ("" inside a quote)
  bool hasContent;        // anything but whitespace and comment
  bool startsInQuote;     // a quote opened on an earlier line is still open here
  bool endsInQuote;       // a quote is still open at its end
};

struct ScriptLines {
  std::vector<ScriptLine> lines;  // line n of the file is lines[n - 1]
  uint32_t lastSemicolonLine;     // line of the last ";" outside comments (0: none)
  uint32_t tailLine;              // first line with content after that ";" (0: none)
};

// Cuts the script's bytes into lines (LF, CR LF or CR) with the tokenizer's
// own rules for comments and quotes.
void scanScriptLines(const std::string& bytes, ScriptLines* scan);

// The line's text with its surrounding whitespace and comment removed, for quoting it.
std::string lineContent(const ScriptLine& line);

// True for the script's four commands.
bool isCommandWord(const std::string& word);

// The word of `choices` that `word` is a likely typing slip of (case aside,
// or one or two letters off); "" when none is.
std::string likelyMeant(const std::string& word, const std::vector<std::string>& choices);
