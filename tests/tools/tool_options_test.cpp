// The tools' command lines in one table: each answers --help (usage on
// standard output) and --version ("<tool> <version>") with status 0 and
// writes nothing; an unknown option ends it with status 2 and a line naming
// the option, and is never taken as a folder or file name.
#include <gtest/gtest.h>

#include <dirent.h>

#include <iterator>
#include <string>
#include <vector>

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
  std::vector<Tool> all(std::begin(tools), std::end(tools));
  all.push_back({"vantor", PLAYER});
  all.push_back({"capture-farm", CAPTURE_FARM});  // the build's copy, beside the build's vantor-capture
  for (const Tool& tool : all) {
    CommandRun run = runInEmptyFolder(tool, "--version");
    EXPECT_EQ(run.status, 0) << tool.name;
    EXPECT_EQ(run.out, std::string(tool.name) + " " VANTOR_VERSION "\n");
    EXPECT_EQ(run.err, "") << tool.name;
  }
}

// Run where there is no script, the tools that render the show say where they
// looked instead of drawing the built-in settings' white show.
TEST(ToolOptions, NoScriptNoShow) {
  struct Case {
    const Tool& tool;
    const char* args;
  } cases[] = {{tools[0], "--at 1000 --out s.png"}, {tools[0], "--out v.mkv"}, {tools[3], "--paused"},
               {tools[3], "--check"}, {tools[3], "--check --json"}};
  for (const Case& c : cases) {
    std::string work = makeTempDir("no-script"), logs = makeTempDir("no-script-log");
    CommandRun run = runShellIn(work, "'" + std::string(c.tool.path) + "' " + c.args + " OUTPUT", logs);
    EXPECT_EQ(run.status, 2) << c.tool.name;
    EXPECT_EQ(run.err, std::string(c.tool.name) + ": no script data/demo.script in " + work +
                           " (No such file or directory); run it in the folder that holds data/, or give "
                           "--script FILE\n");
    EXPECT_EQ(entriesOf(work), "") << c.tool.name;
    run = runShellIn(work, "'" + std::string(c.tool.path) + "' --script my.script " + c.args + " OUTPUT", logs);
    EXPECT_EQ(run.status, 2) << c.tool.name;
    EXPECT_NE(run.err.find(": no script my.script in " + work), std::string::npos) << run.err;
  }
}

// A time of plain digits below 1000 is milliseconds, and rarely meant: one line says so.
TEST(ToolOptions, BareMillisecondsGetAHint) {
  struct Case {
    const Tool& tool;
    const char* args;
    const char* hints;
  } cases[] = {
      {tools[0], "--at 90 --out s.png", "vantor-capture: 90 ms; did you mean 90s?\n"},
      {tools[0], "--from 5 --to 99 --out v.mp4",
       "vantor-capture: 5 ms; did you mean 5s?\nvantor-capture: 99 ms; did you mean 99s?\n"},
      {tools[0], "--to 500 --out v.mp4", ""},  // 500 s lies past the show's end: 500 ms is meant
      {tools[0], "--at 174 --out s.png", "vantor-capture: 174 ms; did you mean 174s?\n"},
      {tools[0], "--at 1000 --out s.png", ""},
      {tools[0], "--at 0 --out s.png", ""},
      {tools[0], "--at 90s --out s.png", ""},
      {tools[0], "--at 0:09 --out s.png", ""},
      {tools[3], "--start 95", "vantor-preview: 95 ms; did you mean 95s?\n"},
      {tools[3], "--loop 30-40s", "vantor-preview: 30 ms; did you mean 30s?\n"},
      {tools[3], "--start 95000", ""},
  };
  for (const Case& c : cases) {
    CommandRun run = runInEmptyFolder(c.tool, c.args);
    EXPECT_EQ(run.status, 2) << c.args;  // then refused: no script here
    std::string hints, line;
    for (size_t start = 0, end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1)
      if ((line = run.err.substr(start, end + 1 - start)).find(" ms; did you mean ") != std::string::npos)
        hints += line;
    EXPECT_EQ(hints, c.hints) << c.args << ": " << run.err;
  }
}
