// Fixtures of the content check's tests: a small show laid out as the
// default one, the default script's lines, and broken copies of them.
#pragma once

#include <string>
#include <vector>

std::string sourceDir();

// Files the broken scripts name by full path: the capture tests' fixture show
// (its short music and video, each a problem of its own) and beside it
// pale.png, rgb.png, odd.png (300 x 200) and text.txt.
const std::string& shortMediaDir();

// A folder laid out as the source tree's content: data/demo.script is the
// default script, and every file it names is there, small and of its role's
// kind (square slides, 2:1 captions with dark letters in their middle, a
// 64 x 64 video of the backdrop's length, three minutes of tone named
// music.mp3), so the check finds nothing in it. The check runs in it.
const std::string& smallShowDir();

// A short script of the default show's shape, one statement a line (line n
// is lines[n - 1]), with shortMediaDir()'s music and video.
std::vector<std::string> defaultLines();
std::string joinLines(const std::vector<std::string>& lines);

// The default script with its line `line` (from 1) replaced by `text` (a
// line of its own or several), written to a new file; its path.
std::string brokenDefaultScript(int line, const std::string& text);
