// make-demo-data itself: it writes exactly the files data/demo.script names,
// and the same tool writes the same bytes every time (fixed seeds and
// encoder settings, bit-exact muxers).
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <sstream>
#include <string>

#include "data_support.h"
#include "support.h"

namespace {

// A set, so the order in which readdir lists entries does not matter; a directory that cannot be
// opened gives an empty one.
std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// The file names under data/ that the script names, in quotes.
std::set<std::string> filesTheScriptNames() {
  std::set<std::string> names;
  std::istringstream script(readWholeFile(sourceDir() + "/data/demo.script"));
  std::string line;
  while (std::getline(script, line)) {
    // Drops the comment, so files named only there don't count; without a '#', find gives npos and
    // the line stays whole.
    line = line.substr(0, line.find('#'));
    const size_t open = line.find("'data/");
    if (open == std::string::npos) continue;
    const size_t close = line.find('\'', open + 1);
    // The 6 skips the quote and "data/": in LoadPNG('data/x.png') the quotes are at 8 and 19,
    // which gives 5 characters from 14, "x.png".
    names.insert(line.substr(open + 6, close - open - 6));
  }
  return names;
}

// The log lies beside the directory, not in it, or filesIn would count it as a written file.
int runTool(const std::string& dir) {
  const std::string command = std::string(MAKE_DEMO_DATA) + " " + dir + " > " + dir + ".log 2>&1";
  return system(command.c_str());
}

TEST(MakeDemoData, WritesWhatTheScriptNamesTheSameEveryTime) {
  const std::string first = makeTempDir("data-a"), second = makeTempDir("data-b");
  ASSERT_EQ(runTool(first), 0) << readWholeFile(first + ".log");
  ASSERT_EQ(runTool(second), 0) << readWholeFile(second + ".log");

  const std::set<std::string> written = filesIn(first);
  EXPECT_EQ(written, filesTheScriptNames());
  EXPECT_EQ(filesIn(second), written);
  for (const std::string& name : written) {
    const std::string a = readWholeFile(first + "/" + name), b = readWholeFile(second + "/" + name);
    // Two empty files would pass the comparison below.
    EXPECT_FALSE(a.empty()) << name;
    // Not EXPECT_EQ, which would print the whole contents on a mismatch.
    EXPECT_TRUE(a == b) << name << " differs between two runs";
  }
  EXPECT_NE(readWholeFile(first + ".log").find("make-demo-data: done"), std::string::npos);
  // Reached only when both runs succeeded; a failed ASSERT leaves directories and logs in place.
  EXPECT_EQ(system(("rm -rf " + first + " " + second + " " + first + ".log " + second + ".log").c_str()), 0);
}

}  // namespace
