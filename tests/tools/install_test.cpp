// What `cmake --install` puts in place for show makers, and what
// scripts/run.sh builds before the show plays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>

#include "support.h"

namespace {

std::string sourceDir() { return getenv("VANTOR_SOURCE_DIR"); }
std::string binaryDir() { return getenv("VANTOR_BINARY_DIR"); }

bool isProgram(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

TEST(Install, PutsEveryProgramAndTheShowInPlace) {
  std::string prefix = makeTempDir("install"), logs = makeTempDir("install-log");
  CommandRun run = runShellIn(logs, "cmake --install '" + binaryDir() + "' --prefix '" + prefix + "' OUTPUT", logs);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* program : {"vantor", "vantor-capture", "vantor-preview", "make-demo-data", "meshgen", "capture-farm"})
    EXPECT_TRUE(isProgram(prefix + "/bin/" + program)) << program;
  EXPECT_TRUE(access((prefix + "/share/vantor/data/demo.script").c_str(), R_OK) == 0);
  for (const char* page : {"man6/vantor.6", "man1/vantor-capture.1", "man1/vantor-preview.1", "man1/make-demo-data.1",
                           "man1/meshgen.1", "man1/capture-farm.1"})
    EXPECT_TRUE(access((prefix + "/share/man/" + page).c_str(), R_OK) == 0) << page;
  // The installed farm runs the vantor-capture installed beside it.
  run = runShellIn(logs, "PATH=/usr/bin:/bin '" + prefix + "/bin/capture-farm' --version OUTPUT", logs);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "capture-farm " VANTOR_VERSION "\n");
}

// Every option a program's --help names (--out, -y), in the order met.
std::set<std::string> optionsOf(const std::string& text) {
  static const std::regex option("(^|[^A-Za-z0-9_-])(--?[A-Za-z][A-Za-z0-9-]*)");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    found.insert((*it)[2]);
  return found;
}

// A page's roff source as words: font changes dropped, \- and \e as they print.
std::string pageWords(const std::string& roff) {
  std::string text = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\\e)"), "\\");
}

// Each installed program has its manual page, man renders it without a
// warning, and the page names every option the program's --help names (a new
// option goes into docs/man/PROGRAM.N beside its --help line).
TEST(Install, ManualPagesSayEveryOptionOfHelp) {
  std::string prefix = makeTempDir("install-man"), logs = makeTempDir("install-man-log");
  CommandRun run = runShellIn(logs, "cmake --install '" + binaryDir() + "' --prefix '" + prefix + "' OUTPUT", logs);
  ASSERT_EQ(run.status, 0) << run.err;
  struct Page { const char* program; const char* section; };
  for (Page page : {Page{"vantor", "6"}, Page{"vantor-capture", "1"}, Page{"vantor-preview", "1"},
                    Page{"make-demo-data", "1"}, Page{"meshgen", "1"}, Page{"capture-farm", "1"}}) {
    SCOPED_TRACE(page.program);
    std::string path = prefix + "/share/man/man" + page.section + "/" + page.program + "." + page.section;
    std::string roff = readWholeFile(path);
    ASSERT_FALSE(roff.empty()) << path;
    EXPECT_EQ(roff.find("@PROJECT_"), std::string::npos) << "a placeholder left unreplaced in " << path;
    run = runShellIn(logs, "MANWIDTH=80 man --warnings -l '" + path + "' OUTPUT", logs);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("NAME"), std::string::npos) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("\\n +") + page.program + " +- "))) << run.out;
    run = runShellIn(logs, "'" + prefix + "/bin/" + page.program + "' --help OUTPUT", logs);
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> options = optionsOf(run.out);
    EXPECT_TRUE(options.count("--help")) << run.out;
    std::string words = pageWords(roff);
    for (const std::string& option : options) {
      std::regex asWord("(^|[^A-Za-z0-9_-])" + option + "($|[^A-Za-z0-9_-])");
      EXPECT_TRUE(std::regex_search(words, asWord))
          << option << " is in " << page.program << " --help but not in docs/man/" << page.program << "." << page.section;
    }
  }
}

// scripts/run.sh with a stand-in cmake on the PATH that notes what it is
// asked: the build names the player and the content, and nothing else.
TEST(RunScript, BuildsOnlyWhatTheShowNeeds) {
  std::string tree = makeTempDir("run-tree"), tools = makeTempDir("run-tools");
  ASSERT_EQ(mkdir((tree + "/scripts").c_str(), 0755), 0);
  ASSERT_TRUE(writeFile(tree + "/scripts/run.sh", readWholeFile(sourceDir() + "/scripts/run.sh")));
  ASSERT_TRUE(writeFile(tree + "/scripts/setup.sh", "exit 0\n"));
  ASSERT_TRUE(writeFile(tools + "/cmake",
                        "#!/bin/sh\n"
                        "echo \"cmake $*\" >> '" + tree + "/cmake.log'\n"
                        "mkdir -p build\n"
                        "echo 'VANTOR_MAKE_DATA:BOOL=ON' > build/CMakeCache.txt\n"
                        "printf '#!/bin/sh\\necho played\\n' > build/vantor; chmod +x build/vantor\n"));
  chmod((tools + "/cmake").c_str(), 0755);
  CommandRun run = runShellIn(tree, "PATH='" + tools + "':/usr/bin:/bin DISPLAY=:0 bash scripts/run.sh OUTPUT", tree);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "played\n");
  std::string log = readWholeFile(tree + "/cmake.log");
  size_t build = log.find("cmake --build build");
  ASSERT_NE(build, std::string::npos) << log;
  std::string line = log.substr(build, log.find('\n', build) - build);
  EXPECT_NE(line.find(" --target vantor demo-data"), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.find("--target")), "--target vantor demo-data") << line;
}

}  // namespace
