// The show's memory budget: before any picture is decoded, the sizes the
// script's pictures and videos declare in their headers are summed with what
// each costs once loaded, and a show beyond the budget is refused with the
// largest files named. Each slot counts on its own, a file named twice
// included: the player decodes it once per slot.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "script/script.h"
#include "textures/table.h"
#include "textures/textures.h"

// What one slot's file costs in memory once loaded, per pixel of its size.
enum {
  pictureBytesPerPixel = 8,  // the RGBA pixels, and the GL texture's own copy of them
  videoBytesPerPixel = 12,   // the placeholder, the RGB picture, the GL copy, the decoder's pictures
  namedLargest = 3,          // files the refusal names
};

struct SlotCost {
  std::string path;
  int32_t width;
  int32_t height;
  int64_t bytes;
};

static std::string gibText(int64_t bytes) {
  char text[32];
  if (bytes >= (1 << 30)) snprintf(text, sizeof text, "%.1f GiB", (double)bytes / (1 << 30));
  else snprintf(text, sizeof text, "%.1f MiB", (double)bytes / (1 << 20));
  return text;
}

// The slots the script's texture statements fill, as the interpreter takes
// them (inside an episode, up to the table's size), with what each costs.
static std::vector<SlotCost> slotCosts(const std::string& bytes) {
  std::vector<SlotCost> costs;
  int32_t episode = 0;
  int32_t slots = 0;
  for (const ScriptStatement& statement : scriptStatements(bytes)) {
    const char* text = statement.text.c_str();
    if (strncmp(text, "episode", 7) == 0 && (text[7] == 0 || text[7] == ' ')) {
      episode = parseDecimal(text[7] ? text + 8 : "");
      continue;
    }
    if (strncmp(text, "texture ", 8) != 0 || episode < 1 || slots >= textureSlotCount) continue;
    slots++;
    ScriptFile file{scriptMusic, "", statement.line};
    int32_t width = 0, height = 0;
    if (!statementFile(text, &file) || !textureDeclaredSize(file.kind == scriptVideo, file.path.c_str(), &width, &height))
      continue;  // no size declared: the load itself says what is wrong
    int64_t perPixel = file.kind == scriptVideo ? videoBytesPerPixel : pictureBytesPerPixel;
    costs.push_back({file.path, width, height, (int64_t)width * height * perPixel});
  }
  return costs;
}

bool showOverMemoryBudget(const std::string& bytes, LoadProblem* problem) {
  std::vector<SlotCost> costs = slotCosts(bytes);
  int64_t total = 0;
  for (const SlotCost& cost : costs) total += cost.bytes;
  if (total <= showMemoryBudget) return false;
  // A file in several slots is named once, with what all of them take.
  std::vector<SlotCost> files;
  std::vector<int> slotsOf;
  for (const SlotCost& cost : costs) {
    size_t i = 0;
    while (i < files.size() && files[i].path != cost.path) i++;
    if (i == files.size()) {
      files.push_back(cost);
      slotsOf.push_back(1);
    } else {
      files[i].bytes += cost.bytes;
      slotsOf[i]++;
    }
  }
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return files[a].bytes > files[b].bytes; });
  std::string reason = "the show needs " + gibText(total) + " for its " + std::to_string(costs.size()) +
                       " pictures and videos (decoded, and the GL copy of each), above its budget of " +
                       gibText(showMemoryBudget) + "; the largest:";
  for (size_t n = 0; n < order.size() && n < namedLargest; n++) {
    const SlotCost& f = files[order[n]];
    int slots = slotsOf[order[n]];
    reason += (n ? ", " : " ") + f.path + " (" + std::to_string(f.width) + " x " + std::to_string(f.height) + ", " +
              gibText(f.bytes) + (slots > 1 ? " in " + std::to_string(slots) + " slots" : "") + ")";
  }
  noteLoadProblem(problem, demoScriptPath, "", reason.c_str());
  return true;
}
