// scriptlines: what the content check reads in the script's lines (which
// src/script scans with the tokenizer's own rules, scanScriptLines): a line
// quoted as its content, the script's command words, likely slips of them.
#pragma once

#include "script/script.h"

#include <cstdint>
#include <string>
#include <vector>

// The line's text with its surrounding whitespace and comment removed, for quoting it.
std::string lineContent(const ScriptLine& line);

// True for the script's four commands.
bool isCommandWord(const std::string& word);

// The word of `choices` that `word` is a likely typing slip of (case aside,
// or one or two letters off); "" when none is.
std::string likelyMeant(const std::string& word, const std::vector<std::string>& choices);
