// What `cmake --install` puts in place for show makers, and what
// scripts/run.sh builds before the show plays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // The installed farm runs the vantor-capture installed beside it.
  run = runShellIn(logs, "PATH=/usr/bin:/bin '" + prefix + "/bin/capture-farm' --version OUTPUT", logs);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "capture-farm " VANTOR_VERSION "\n");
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
