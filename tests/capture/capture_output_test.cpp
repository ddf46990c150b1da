// vantor-capture never destroys a file: an existing output needs -y, the
// show's own files are never outputs, and a failed or interrupted capture
// leaves the old file whole and no temporary beside it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "capture_fixture.h"
#include "support.h"

static const char oldBytes[] = "an older file that must survive";

static const std::string& outputShowDir() { return fixtureShowDir("capture-output"); }

// Names of the temporary files ("...part") left in `dir`.
static std::string leftoverTemporaries(const std::string& dir) {
  std::string found;
  DIR* d = opendir(dir.c_str());
  if (!d) return "(no folder)";
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) found += name + " ";
  }
  closedir(d);
  return found;
}


TEST(CaptureOutput, ExistingOutputIsRefusedWithoutYAndKept) {
  const char* cases[] = {"--out old.mp4 --to 100", "--at 0 --out old.png", "--sheet old.png"};
  for (const char* args : cases) {
    std::string file = std::string(args).find(".mp4") != std::string::npos ? "old.mp4" : "old.png";
    ASSERT_TRUE(writeFile(outputShowDir() + "/" + file, oldBytes));
    CommandRun run = runCapture(outputShowDir(), std::string(args) + " --size 32x24");
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find(file + ": already exists; pass -y (--overwrite) to replace it"), std::string::npos)
        << args << " said: " << run.err;
    EXPECT_EQ(readWholeFile(outputShowDir() + "/" + file), oldBytes) << args;
    EXPECT_EQ(leftoverTemporaries(outputShowDir()), "") << args;
  }
}

TEST(CaptureOutput, YesReplacesTheOldFile) {
  const char* cases[] = {"-y", "--overwrite"};
  for (const char* flag : cases) {
    ASSERT_TRUE(writeFile(outputShowDir() + "/replaced.png", oldBytes));
    CommandRun run = runCapture(outputShowDir(), std::string("--at 6500 --out replaced.png --size 32x24 ") + flag);
    ASSERT_EQ(run.status, 0) << flag << ": " << run.err;
    Picture p;
    ASSERT_TRUE(readPng(outputShowDir() + "/replaced.png", &p)) << flag;
    EXPECT_EQ(p.width, 32);
    EXPECT_GT(p.at(16, 12)[0], 200) << flag;  // slide 1, red
    EXPECT_EQ(leftoverTemporaries(outputShowDir()), "") << flag;
  }
  // A video too: the mp4 muxer reads its file back for faststart.
  ASSERT_TRUE(writeFile(outputShowDir() + "/replaced.mp4", oldBytes));
  CommandRun run = runCapture(outputShowDir(), "--out replaced.mp4 --size 32x24 --fps 10 --to 500 -y");
  ASSERT_EQ(run.status, 0) << run.err;
  MediaProbe probe = probeMedia(outputShowDir() + "/replaced.mp4");
  EXPECT_TRUE(probe.opened);
  EXPECT_EQ(probe.videoPackets, 6);
  EXPECT_EQ(leftoverTemporaries(outputShowDir()), "");
}

TEST(CaptureOutput, ANameNearTheLimitStillGetsItsTemporary) {
  std::string name = std::string(250, 'n') + ".png";  // 254 characters: the temporary cannot add to it
  CommandRun run = runCapture(outputShowDir(), "--at 0 --size 16x12 --fps 10 --out " + name);
  EXPECT_EQ(run.status, 0) << run.err;
  Picture p;
  EXPECT_TRUE(readPng(outputShowDir() + "/" + name, &p));
  EXPECT_EQ(leftoverTemporaries(outputShowDir()), "");
}

TEST(CaptureOutput, TheShowsOwnFilesAreNeverOutputsEvenWithYes) {
  // Links give the script and the music names the tool would write; the
  // pictures and the video are named directly and by a longer way round.
  std::string dir = outputShowDir();
  ASSERT_EQ(system(("cd '" + dir + "' && ln -sf data/demo.script script.png && ln -sf data/music.wav music.mkv").c_str()), 0);
  struct Case {
    const char* args;
    const char* file;
  } cases[] = {
      {"--at 0 --out script.png", "data/demo.script"},
      {"--out music.mkv --to 100", "data/music.wav"},
      {"--at 0 --out data/red.png", "data/red.png"},
      {"--sheet ./data/../data/noise.png", "data/noise.png"},
      {"--out data/video.avi --to 100", "data/video.avi"},
  };
  for (const Case& c : cases) {
    std::string before = readWholeFile(dir + "/" + c.file);
    ASSERT_FALSE(before.empty()) << c.file;
    CommandRun run = runCapture(dir, std::string(c.args) + " -y --size 32x24");
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find("choose another output"), std::string::npos) << c.args << " said: " << run.err;
    EXPECT_EQ(readWholeFile(dir + "/" + c.file), before) << c.args;
    EXPECT_EQ(leftoverTemporaries(dir), "") << c.args;
    EXPECT_EQ(leftoverTemporaries(dir + "/data"), "") << c.args;
  }
}

TEST(CaptureOutput, AFailedCaptureLeavesTheOldFileAndNoTemporary) {
  std::string dir = makeTempDir("capture-output-fail");
  ASSERT_EQ(system(("mkdir -p '" + dir + "/data' '" + dir + "/folder.png' && mkfifo '" + dir + "/fifo.png'").c_str()), 0);
  ASSERT_TRUE(writeFile(dir + "/data/demo.script", "set music = 'data/none.mp3';\n"));
  ASSERT_TRUE(writeFile(dir + "/old.mp4", oldBytes));
  // Unplayable music is found only once the capture runs.
  CommandRun run = runCapture(dir, "--out old.mp4 -y --size 32x24 --to 100");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(readWholeFile(dir + "/old.mp4"), oldBytes);
  EXPECT_EQ(leftoverTemporaries(dir), "");
  // A picture the script cannot load: the show's own fatal error.
  ASSERT_TRUE(writeFile(dir + "/data/demo.script", "episode 1;\ntexture a = LoadPNG('data/missing.png');\n"));
  ASSERT_TRUE(writeFile(dir + "/old.png", oldBytes));
  run = runCapture(dir, "--at 0 --out old.png -y");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(readWholeFile(dir + "/old.png"), oldBytes);
  EXPECT_EQ(leftoverTemporaries(dir), "");
  // Writing that fails part-way (a file size limit of 8 KiB stands in for a
  // full disk): status 1, the old file whole.
  std::string bin = getenv("VANTOR_BINARY_DIR") ? getenv("VANTOR_BINARY_DIR") : ".";
  const char* limited[] = {"--out big.mp4 --size 160x120 --fps 25 --to 3000", "--at 30500 --out big.png --size 320x240",
                           "--sheet big.png --size 64x48 --fps 2"};
  for (const char* args : limited) {
    bool video = std::string(args).find(".mp4") != std::string::npos;
    std::string show = outputShowDir(), file = show + (video ? "/big.mp4" : "/big.png");
    ASSERT_TRUE(writeFile(file, oldBytes));
    run = runShellIn(show, "ulimit -f 16; '" + bin + "/vantor-capture' -y " + args + " OUTPUT", dir);
    EXPECT_EQ(run.status, 1) << args << ": " << run.err;
    EXPECT_NE(run.err.find(video ? "big.mp4" : "big.png"), std::string::npos) << args << " said: " << run.err;
    EXPECT_EQ(readWholeFile(file), oldBytes) << args;
    EXPECT_EQ(leftoverTemporaries(show), "") << args;
  }

  // Outputs that cannot be written at all.
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--at 0 --out folder.png -y", "folder.png: is a folder"},
      {"--at 0 --out fifo.png -y", "fifo.png: is not a regular file"},
      {"--at 0 --out old.png/still.png", "cannot write old.png/still.png"},
      {"--at 0 --out missing/still.png", "cannot write missing/still.png"},
  };
  for (const Case& c : cases) {
    run = runCapture(dir, c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << " said: " << run.err;
  }
  EXPECT_EQ(leftoverTemporaries(dir), "");
}

TEST(CaptureOutput, SignalsRemoveTheTemporaryAndKeepTheOldFile) {
  struct Case {
    const char* signal;
    int status;
  } cases[] = {{"INT", 130},  {"TERM", 143}, {"HUP", 129},  {"QUIT", 131},
               {"USR1", 138}, {"USR2", 140}, {"ALRM", 142}, {"PIPE", 141}};
  std::string bin = getenv("VANTOR_BINARY_DIR") ? getenv("VANTOR_BINARY_DIR") : ".";
  for (const Case& c : cases) {
    ASSERT_TRUE(writeFile(outputShowDir() + "/stopped.mp4", oldBytes));
    // A long capture (60 s at 1000 frames/s) is under way when the signal
    // comes; bash's job control keeps SIGINT from being ignored in the
    // background job, as it would be in a plain script.
    std::string line = "bash -c \"set -m; '" + bin + "/vantor-capture' --out stopped.mp4 -y --size 32x24 "
                       "--fps 1000 --from 0 --to 60000 OUTPUT & p=\\$!; "
                       "for i in \\$(seq 100); do ls -a | grep -q 'stopped.*part\\$' && break; sleep 0.1; done; "
                       "sleep 0.5; kill -" + std::string(c.signal) + " \\$p; wait \\$p\"";
    CommandRun run = runShellIn(outputShowDir(), line, outputShowDir());
    EXPECT_EQ(run.status, c.status) << c.signal << ": " << run.err;
    EXPECT_EQ(readWholeFile(outputShowDir() + "/stopped.mp4"), oldBytes) << c.signal;
    EXPECT_EQ(leftoverTemporaries(outputShowDir()), "") << c.signal;
  }
}

// Nobody reads the messages (a pipe whose reader has gone, as in
// "vantor-capture ... 2>&1 | true"): the capture still writes its file and
// ends with 0. The capture starts only after the reader has gone, so every
// message it writes meets the closed pipe.
TEST(CaptureOutput, AClosedStandardOutputOrErrorIsNoFailure) {
  std::string bin = getenv("VANTOR_BINARY_DIR") ? getenv("VANTOR_BINARY_DIR") : ".";
  const char* cases[] = {"--at 6500 --out piped.png --size 32x24", "--out piped.mp4 --size 32x24 --fps 10 --to 500"};
  for (const char* args : cases) {
    std::string file = outputShowDir() + (std::string(args).find(".mp4") != std::string::npos ? "/piped.mp4" : "/piped.png");
    unlink(file.c_str());
    std::string line = "bash -c \"set -o pipefail; (sleep 0.3; exec '" + bin + "/vantor-capture' " + args +
                       " 2>&1) | true\"";
    CommandRun run = runShellIn(outputShowDir(), line, outputShowDir());
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_TRUE(fileExists(file)) << args;
    EXPECT_EQ(leftoverTemporaries(outputShowDir()), "") << args;
  }
}

TEST(CaptureOutput, HelpAndVersionWriteNothing) {
  std::string dir = makeTempDir("capture-help");
  CommandRun run = runCapture(dir, "--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("-y, --overwrite"), std::string::npos);
  run = runCapture(dir, "--version --out x.mp4");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "vantor-capture " VANTOR_VERSION "\n");
  EXPECT_FALSE(fileExists(dir + "/x.mp4"));
  EXPECT_EQ(leftoverTemporaries(dir), "");
}

// A link whose file does not exist yet: the capture makes the file where the
// link points, and the link stays a link (a relative one from its own folder).
TEST(CaptureOutput, ADanglingLinkIsWrittenWhereItPoints) {
  std::string dir = outputShowDir();
  ASSERT_EQ(system(("cd '" + dir + "' && mkdir -p links && rm -f links/* pointed.png && "
                    "ln -s ../pointed.png links/still.png && ln -s pointed.mkv video.mkv").c_str()), 0);
  struct Case {
    const char* args;
    const char* link;
    const char* target;
  } cases[] = {
      {"--at 6500 --out links/still.png", "links/still.png", "pointed.png"},
      {"--out video.mkv --to 200 --fps 10", "video.mkv", "pointed.mkv"},
  };
  for (const Case& c : cases) {
    CommandRun run = runCapture(dir, std::string(c.args) + " --size 32x24");
    ASSERT_EQ(run.status, 0) << c.args << ": " << run.err;
    char target[256] = "";
    EXPECT_GT(readlink((dir + "/" + c.link).c_str(), target, sizeof target - 1), 0) << c.link << " is no link any more";
    EXPECT_TRUE(fileExists(dir + "/" + c.target)) << c.target;
    EXPECT_EQ(leftoverTemporaries(dir), "") << c.args;
  }
}

// Without -y, an output that appears while the capture runs is not replaced:
// the same line and status as an output that was there before.
TEST(CaptureOutput, AnOutputThatAppearsMeanwhileIsKeptWithoutY) {
  std::string bin = getenv("VANTOR_BINARY_DIR") ? getenv("VANTOR_BINARY_DIR") : ".";
  const char* cases[] = {"raced.mp4", "raced%03d.png"};
  for (const char* out : cases) {
    std::string appearing = std::string(out) == "raced.mp4" ? "raced.mp4" : "raced001.png";
    unlink((outputShowDir() + "/" + appearing).c_str());
    std::string line = "bash -c \"'" + bin + "/vantor-capture' --out '" + out + "' --size 32x24 --fps 250 --from 0 "
                       "--to 20000 OUTPUT & p=\\$!; "
                       "for i in \\$(seq 100); do ls -a | grep -q '^\\.raced.*part' && break; sleep 0.05; done; "
                       "echo mine > " + appearing + "; wait \\$p\"";
    CommandRun run = runShellIn(outputShowDir(), line, outputShowDir());
    EXPECT_EQ(run.status, 2) << out << ": " << run.err;
    EXPECT_NE(run.err.find(appearing + ": already exists; pass -y (--overwrite) to replace it"), std::string::npos)
        << out << " said: " << run.err;
    EXPECT_EQ(readWholeFile(outputShowDir() + "/" + appearing), "mine\n") << out;
    EXPECT_EQ(leftoverTemporaries(outputShowDir()), "") << out;
    unlink((outputShowDir() + "/" + appearing).c_str());
  }
}

// A full disk under --lossless says the system's reason. A small tmpfs in a
// namespace of the test's own stands in for the disk; without namespaces
// the test says so and skips.
TEST(CaptureOutput, AFullDiskSaysTheSystemsReason) {
  std::string bin = getenv("VANTOR_BINARY_DIR") ? getenv("VANTOR_BINARY_DIR") : ".";
  std::string small = makeTempDir("capture-full");
  if (system(("unshare --user --map-root-user --mount sh -c 'mount -t tmpfs -o size=64k tmpfs \"" + small +
              "\"' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no user and mount namespaces here for a small tmpfs";
  const char* cases[] = {"--lossless --size 320x240 --from 30000 --to 32000 --out '" , "--size 320x240 --from 30000 --to 30200 --out '"};
  const char* names[] = {"full.mkv", "full%03d.png"};
  for (int i = 0; i < 2; i++) {
    std::string out = small + "/" + names[i];
    std::string line = "unshare --user --map-root-user --mount sh -c \"mount -t tmpfs -o size=64k tmpfs '" + small +
                       "' && '" + bin + "/vantor-capture' " + cases[i] + out + "' OUTPUT\"";
    CommandRun run = runShellIn(outputShowDir(), line, outputShowDir());
    EXPECT_EQ(run.status, 1) << names[i] << ": " << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << names[i] << " said: " << run.err;
  }
}
