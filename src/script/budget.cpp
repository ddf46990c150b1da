// The show's memory budget, judged before any file loads: the texture
// statements are gone through as the player will run them (episodes, the
// table's slots, the first picture it cannot open, where it stops) without
// running any, and what their files declare is summed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "script/script.h"
#include "textures/textures.h"

// What the walk through the statements has seen so far.
struct MemoryWalk {
  ShowMemory* memory;
  int32_t episode;
  int32_t slotsTaken;
  bool pastStops;
  std::vector<TextureCost> costs;  // one look at each file (and function)
  std::vector<std::string> keys;
};

// Notes what one statement's slot will hold; 1 when the player stops at it.
static int noteStatementCost(MemoryWalk& walk, const char* text, uint32_t line) {
  const char* space = strchr(text, ' ');
  std::string command(text, space ? (size_t)(space - text) : strlen(text));
  const char* rest = space ? space + 1 : "";
  if (stringsEqual(command.c_str(), "episode")) walk.episode = parseDecimal(rest);
  if (!stringsEqual(command.c_str(), "texture") || walk.episode < 1 || walk.slotsTaken >= textureSlotCount) return 0;
  walk.slotsTaken++;
  TextureDefinitionParts parts;
  if (splitTextureDefinition(rest, &parts) != 0) return 0;
  std::string key = parts.function + ' ' + parts.path;
  size_t known = std::find(walk.keys.begin(), walk.keys.end(), key) - walk.keys.begin();
  TextureCost cost;
  if (known < walk.keys.size()) {
    cost = walk.costs[known];
  } else {
    int estimated = estimateTextureCost(rest, &cost);
    if (estimated == -2 && !walk.pastStops) return 1;  // the player stops at this picture: nothing after it loads
    if (estimated != 0) return 0;
    walk.keys.push_back(key);
    walk.costs.push_back(cost);
  }
  walk.memory->items.push_back({cost, line});
  walk.memory->total += cost.bytes;
  return 0;
}

ShowMemory measureShowMemory(const std::string& bytes, bool pastStops) {
  ShowMemory memory{{}, 0, showMemoryBudget()};
  MemoryWalk walk{&memory, currentEpisode, textureTable.lastIndex + 1, pastStops, {}, {}};
  for (const ScriptStatement& statement : scriptStatements(bytes))
    if (noteStatementCost(walk, statement.text.c_str(), statement.line) != 0) break;
  return memory;
}

std::string byteSizeText(int64_t bytes) {
  char text[40];
  if (bytes >= 1ll << 30) snprintf(text, sizeof text, "%.1f GiB", bytes / 1073741824.0);
  else snprintf(text, sizeof text, "%.1f MiB", bytes / 1048576.0);
  return text;
}

enum { namedLargest = 3 };  // files the refusal names

// One file of the show with all its slots.
struct FileTotal {
  const ShowMemoryItem* first;
  int32_t slots;
  int64_t bytes;
};

// The show's files, the one that holds the most first (in script order among equals).
static std::vector<FileTotal> filesByCost(const ShowMemory& memory) {
  std::vector<FileTotal> order;
  for (const ShowMemoryItem& item : memory.items) {
    size_t i = 0;
    while (i < order.size() && order[i].first->cost.path != item.cost.path) i++;
    if (i == order.size()) order.push_back({&item, 0, 0});
    order[i].slots++;
    order[i].bytes += item.cost.bytes;
  }
  std::sort(order.begin(), order.end(), [](const FileTotal& a, const FileTotal& b) {
    return a.bytes != b.bytes ? a.bytes > b.bytes : a.first->line < b.first->line;
  });
  return order;
}

uint32_t largestShowFileLine(const ShowMemory& memory) {
  std::vector<FileTotal> files = filesByCost(memory);
  return files.empty() ? 0 : files.front().first->line;
}

std::string overBudgetText(const ShowMemory& memory) {
  size_t counted = 0;
  for (const ShowMemoryItem& item : memory.items) counted += item.cost.width > 0 && item.cost.height > 0;
  std::string text = "the show needs " + byteSizeText(memory.total) + " for its " + std::to_string(counted) +
                     " pictures and videos (decoded, and the GL copy of each), above its budget of " +
                     byteSizeText(memory.budget) + "; the largest:";
  std::vector<FileTotal> files = filesByCost(memory);
  for (size_t n = 0; n < files.size() && n < namedLargest; n++) {
    const TextureCost& cost = files[n].first->cost;
    text += (n ? ", " : " ") + cost.path + " (" + std::to_string(cost.width) + " x " + std::to_string(cost.height) +
            ", " + byteSizeText(files[n].bytes) +
            (files[n].slots > 1 ? " in " + std::to_string(files[n].slots) + " slots" : "") + ")";
  }
  return text;
}

bool showOverMemoryBudget(const std::string& bytes, LoadProblem* problem) {
  ShowMemory memory = measureShowMemory(bytes);
  if (memory.total <= memory.budget) return false;
  noteLoadProblem(problem, demoScriptPath, "", overBudgetText(memory).c_str());
  return true;
}
