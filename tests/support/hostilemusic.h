// Test fixture: music files that a player must refuse (or play) without
// hanging or growing without bound, made in a folder on request.
#pragma once

#include <string>
#include <vector>

struct HostileMusic {
  const char* name;      // file name inside the folder (or an absolute path such as /dev/zero)
  std::vector<int> codes;  // the sound library's result codes that are right for it (0: it plays)
  const char* reason;    // what the player says on standard error after "vantor: PATH: "
};

// The table of cases, each with its file made inside `dir` (a FIFO, a
// folder, an empty file, random bytes, WAV files with no samples or absurd
// rates and channel counts, a file past 4 GiB held sparse...).
std::vector<HostileMusic> makeHostileMusic(const std::string& dir);
