// vantor-preview --check as a program: the default content is clean, with
// its table; --json carries the listing's problems; a script that cannot be
// read, bad options, --help and --version, with their exit statuses. The
// problems of broken scripts are check_cases_test.cpp's, in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check_fixture.h"
#include "support.h"

namespace {

// Runs the check in `dir` (by default the source tree, where the default content lives).
CommandRun runCheck(const std::string& args, const std::string& dir = sourceDir()) {
  static int n = 0;
  std::string logDir = makeTempDir("preview-check-run" + std::to_string(n++));
  return runShellIn(dir, std::string(VANTOR_PREVIEW) + " --check " + args + " OUTPUT", logDir);
}

TEST(PreviewCheck, DefaultContentIsCleanWithItsTableOfRoles) {
  CommandRun run = runCheck("");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("No problems found."), std::string::npos) << run.out;
  // The table names each slot's line, role and file.
  EXPECT_NE(run.out.find("   15     0  video backdrop"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("data/caption4.png"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("closing 5"), std::string::npos) << run.out;
}

// --check --json: the plain listing's problems, one JSON object a line, that
// a JSON reader takes (quotes, backslashes and bytes that are no UTF-8 in
// names included); the same exit status; nothing else on standard output.
TEST(PreviewCheck, JsonLinesCarryTheSameProblems) {
    std::string dir = makeTempDir("preview-json");
  std::string odd = dir + "/my \"show\\.script";
  std::vector<std::string> lines = defaultLines();
  lines[11] = "texture c = LoadPNG('data/caption\xff.png');";
  lines[1] = "set scrY = 600 ;";
  ASSERT_TRUE(writeFile(odd, joinLines(lines)));
  struct Case {
    std::string script;
    int status;
    bool clean;
  } cases[] = {{smallShowDir() + "/data/demo.script", 0, true}, {odd, 1, false}, {"/dev/null", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    CommandRun plain = runCheck("--script '" + c.script + "'", smallShowDir());
    CommandRun json = runCheck("--json --script '" + c.script + "'", smallShowDir());
    EXPECT_EQ(json.status, c.status) << json.out;
    EXPECT_EQ(plain.status, c.status) << plain.out;
    std::string plainFile = dir + "/plain.txt", jsonFile = dir + "/json.txt";
    ASSERT_TRUE(writeFile(plainFile, plain.out));
    ASSERT_TRUE(writeFile(jsonFile, json.out));
    // Python's JSON reader checks every line; each must read back as the
    // plain listing's "FILE:LINE: TEXT" line (or "FILE: TEXT" without a line).
    CommandRun compare = runShellIn(dir,
        "python3 -c '\n"
        "import json, sys\n"
        "plain = open(sys.argv[1], encoding=\"utf-8\", errors=\"replace\").read().split(\"\\n\")\n"
        "objects = [json.loads(l) for l in open(sys.argv[2], encoding=\"utf-8\").read().split(\"\\n\") if l]\n"
        "for o in objects:\n"
        "    assert set(o) == {\"file\", \"line\", \"text\", \"warning\"}, o\n"
        "    said = o[\"file\"] + (\":%d\" % o[\"line\"] if o[\"line\"] is not None else \"\") + \": \" + o[\"text\"]\n"
        "    assert said in plain, said\n"
        "    assert o[\"warning\"] == o[\"text\"].startswith(\"warning: \"), o\n"
        "listed = [l for l in plain if l.startswith(sys.argv[3] + \":\")]\n"
        "assert len(listed) == len(objects), (listed, objects)\n"
        "print(len(objects))\n"
        "' '" + plainFile + "' '" + jsonFile + "' '" + c.script + "' OUTPUT",
        dir);
    EXPECT_EQ(compare.status, 0) << compare.err << json.out;
    EXPECT_EQ(compare.out == "0\n", c.clean) << compare.out << json.out;
    if (c.clean) {
      EXPECT_EQ(json.out, "");
    }
  }
}

TEST(PreviewCheck, AScriptThatCannotBeReadIsAProblem) {
  // No script at all: where it looked and where to run it, as in the window.
  CommandRun run = runCheck("--script /no/such.script");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("vantor-preview: no script /no/such.script in " + sourceDir() +
                         " (No such file or directory); run it in the folder that holds data/, or give --script FILE"),
            std::string::npos)
      << run.err;
  run = runCheck("--script /dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("not a regular file"), std::string::npos) << run.out;
}

TEST(PreviewOptions, BadOptionsExitTwoWithAMessage) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--bogus", "unknown option '--bogus'"},
      {"--paused", "--check takes only --script"},
      {"--script", "--script needs a value"},
  };
  for (const Case& c : cases) {
    CommandRun run = runCheck(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
  std::string logDir = makeTempDir("preview-options");
  for (const char* args : {"--start 1:75", "--start -5", "--size 0x10", "--loop 10s-5s", "--loop 5s", "--json"}) {
    CommandRun run = runShellIn(sourceDir(), std::string(VANTOR_PREVIEW) + " " + args + " OUTPUT", logDir);
    EXPECT_EQ(run.status, 2) << args;
  }
  CommandRun run = runShellIn(sourceDir(), std::string(VANTOR_PREVIEW) + " --json --paused OUTPUT", logDir);
  EXPECT_EQ(run.err, "vantor-preview: --json goes with --check (see --help)\n");
}

TEST(PreviewOptions, HelpAndVersion) {
  std::string logDir = makeTempDir("preview-help");
  CommandRun run = runShellIn(sourceDir(), std::string(VANTOR_PREVIEW) + " --help OUTPUT", logDir);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("--loop A-B"), std::string::npos);
  run = runShellIn(sourceDir(), std::string(VANTOR_PREVIEW) + " --version OUTPUT", logDir);
  EXPECT_EQ(run.status, 0);
  // rfind with position 0 can match at the very start and nowhere else, so this asks whether the
  // output begins with the program's name and a space, whatever version follows.
  EXPECT_EQ(run.out.rfind("vantor-preview ", 0), 0u) << run.out;
}

}  // namespace
