// The tools' command lines in one table: each answers --help (usage on
// standard output) and --version ("<tool> <version>") with status 0 and
// writes nothing; an unknown option ends it with status 2 and a line naming
// the option, and is never taken as a folder or file name.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "support.h"

struct Tool {
  const char* name;
  const char* path;
};
static const Tool tools[] = {
    {"vantor-capture", CAPTURE_TOOL},
    {"make-demo-data", MAKE_DEMO_DATA_TOOL},
    {"meshgen", MESHGEN_TOOL},
    {"vantor-preview", PREVIEW_TOOL},
};

// What a folder holds, "" when empty.
static std::string entriesOf(const std::string& dir) {
  std::string names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names += std::string(e->d_name) + " ";
    closedir(d);
  }
  return names;
}

// Runs `tool` with `args` in a fresh empty folder and checks that the folder stays empty.
static CommandRun runInEmptyFolder(const Tool& tool, const std::string& args) {
  std::string work = makeTempDir("tool-options"), logs = makeTempDir("tool-options-log");
  CommandRun run = runShellIn(work, "'" + std::string(tool.path) + "' " + args + " OUTPUT", logs);
  EXPECT_EQ(entriesOf(work), "") << tool.name << " " << args;
  return run;
}

TEST(ToolOptions, HelpPrintsTheUsageAndWritesNothing) {
  for (const Tool& tool : tools) {
    for (const char* help : {"--help", "-h"}) {
      CommandRun run = runInEmptyFolder(tool, help);
      EXPECT_EQ(run.status, 0) << tool.name << " " << help;
      EXPECT_EQ(run.out.rfind(std::string("Usage: ") + tool.name, 0), 0u) << tool.name << " said: " << run.out;
      EXPECT_NE(run.out.find("--version"), std::string::npos) << tool.name;
      EXPECT_NE(run.out.find("Exit status"), std::string::npos) << tool.name;
      EXPECT_EQ(run.err, "") << tool.name;
    }
  }
}

TEST(ToolOptions, VersionIsTheProjectsOne) {
  for (const Tool& tool : tools) {
    CommandRun run = runInEmptyFolder(tool, "--version");
    EXPECT_EQ(run.status, 0) << tool.name;
    EXPECT_EQ(run.out, std::string(tool.name) + " " VANTOR_VERSION "\n");
    EXPECT_EQ(run.err, "") << tool.name;
  }
}

TEST(ToolOptions, UnknownOptionsAreRefusedNeverTakenAsNames) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--bogus", "unknown option '--bogus' (see --help)"},
      {"--bogus out", "unknown option '--bogus' (see --help)"},
      {"-Z", "unknown option '-Z' (see --help)"},
  };
  for (const Tool& tool : tools) {
    for (const Case& c : cases) {
      CommandRun run = runInEmptyFolder(tool, c.args);
      EXPECT_EQ(run.status, 2) << tool.name << " " << c.args;
      EXPECT_EQ(run.err, std::string(tool.name) + ": " + c.message + "\n") << tool.name << " " << c.args;
      EXPECT_EQ(run.out, "") << tool.name << " " << c.args;
    }
  }
}

TEST(ToolOptions, BadValuesAndExtraNamesAreRefused) {
  struct Case {
    const Tool& tool;
    const char* args;
    const char* message;
  } cases[] = {
      {tools[1], "--only", "make-demo-data: --only needs a value (see --help)\n"},
      {tools[1], "--only sound out", "make-demo-data: --only takes music, video or pictures (got 'sound')\n"},
      {tools[1], "one two", "make-demo-data: one OUTPUT_DIR at most (see --help)\n"},
      {tools[2], "", "meshgen: give one OUT.cpp (see --help)\n"},
      {tools[2], "a.cpp b.cpp", "meshgen: give one OUT.cpp (see --help)\n"},
      {tools[0], "--out", "vantor-capture: --out needs a value (see --help)\n"},
  };
  for (const Case& c : cases) {
    CommandRun run = runInEmptyFolder(c.tool, c.args);
    EXPECT_EQ(run.status, 2) << c.tool.name << " " << c.args;
    EXPECT_EQ(run.err, c.message) << c.tool.name << " " << c.args;
  }
}
