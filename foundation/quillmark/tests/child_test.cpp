// Whole processes: what a process leaves in its log tree when it ends, its
// redirected standard output, and the start-up handling of earlier runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "LogFileUtils.h"
#include "TestSupport.h"

using tolva_test::BinaryPath;
using tolva_test::ChildProcess;
using tolva_test::FileExists;
using tolva_test::ReadFile;
using tolva_test::TempDir;
using tolva_test::WriteFile;

namespace {

// A root folder of its own for one child run or several, laid out before the child starts. The
// configuration, the log folder and the captured output live below it, so trees do not see one
// another's files.
struct Tree {
  TempDir root;
  Tree(const std::string& config = "") {
    std::string conf = root.Path() + "/rtsp/DIVUdavu/zod/frame/conf";
    EXPECT_EQ(0, system(("mkdir -p '" + conf + "' '" + root.Path() + "/log/Develop/quillmark_child_3' '" + root.Path() +
                         "/var/log'")
                            .c_str()));
    WriteFile(conf + "/logconfig.cfg", config);
  }
  std::string Dev() const { return root.Path() + "/log/Develop/quillmark_child_3"; }
  // Points the child at this tree through its environment, waits for its end and returns what Wait
  // gave. The output file is read after the wait, so err holds what the child wrote up to its end;
  // each run of the same tree uses the same child.out.
  int Run(const std::vector<std::string>& args, std::string* err = nullptr, int timeoutMs = 60000) {
    ChildProcess child;
    std::vector<std::string> argv{BinaryPath("quillmark_child")};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = root.Path() + "/child.out";
    EXPECT_TRUE(child.Start(argv, {"APP_ROOT=" + root.Path(), "_APP_LOG_DIR=" + root.Path() + "/log"}, out));
    int rc = child.Wait(timeoutMs);
    if (err != nullptr) *err = ReadFile(out);
    return rc;
  }
  std::string ProcessLogText() const {
    std::vector<std::string> names;
    GetAllFileNames(Dev(), FilterAny, names, false);
    // File names carry the date and time, so sorting by name joins the texts in order of time.
    // Compressed files fail the .log test and are left out.
    std::sort(names.begin(), names.end());
    std::string all;
    for (const auto& n : names)
      if (n.compare(0, 16, "quillmark_child_") == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".log") == 0)
        all += ReadFile(Dev() + "/" + n);
    return all;
  }
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after a hit, so overlapping hits count too: "aa" occurs twice
  // in "aaa".
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(ProcessEnd, QueuedLinesAreWrittenWhenTheProcessEnds) {
  struct Case {
    const char* mode;
    // Whether this way of ending is expected to leave an "after destroy" line in the log.
    bool afterDestroy;
  };
  for (Case c : {Case{"exit", false}, Case{"destroy", true}}) {
    Tree tree;
    std::string err;
    ASSERT_EQ(0, tree.Run({c.mode, "5000"}, &err)) << err;
    unsigned logged = 0;
    size_t pending = 0;
    const size_t at = err.find("logged=");
    ASSERT_NE(std::string::npos, at) << err;
    ASSERT_EQ(2, sscanf(err.c_str() + at, "logged=%u pending=%zu", &logged, &pending)) << err;
    // With an empty queue at the end the test would pass without showing that waiting lines are
    // written, so that case counts as a failure.
    ASSERT_GT(pending, 0u) << "no line was waiting for the writer at the end: " << err;
    std::string text = tree.ProcessLogText();
    EXPECT_EQ(logged, Count(text, "],queued ")) << c.mode;
    const std::string last = std::to_string(logged - 1), before = std::to_string(logged - 2);
    // The line end after the number makes it match whole; without it "],queued 499" would also be
    // found in "],queued 4990".
    EXPECT_LT(text.find("],queued " + before + "\n"), text.find("],queued " + last + "\n")) << c.mode;
    EXPECT_EQ(c.afterDestroy, text.find("after destroy") != std::string::npos) << c.mode;
  }
}

// A process that ends within a moment of its start (its start-up fails)
// leaves every line it logged in its file, although the log worker writes
// only once a second.
TEST(ProcessEnd, AProcessThatEndsRightAfterItStartsLeavesAllItsLines) {
  Tree tree;
  std::string err;
  ASSERT_EQ(0, tree.Run({"quick", "20"}, &err)) << err;
  const std::string text = tree.ProcessLogText();
  EXPECT_EQ(20u, Count(text, "],started ")) << text;
  EXPECT_LT(text.find("],started 0\n"), text.find("],started 19\n")) << text;
}

// A logger destroyed at process end while the log worker is still writing
// its lines: the worker finishes and the process ends, with every line of
// the logger written.
TEST(ProcessEnd, ALoggerDestroyedWhileTheWorkerWritesEndsTheProcess) {
  Tree tree;
  std::string err;
  ASSERT_EQ(0, tree.Run({"shutdown", "2000"}, &err, 30000)) << err;
  int before = -1, n = -1;
  const size_t at = err.find("destroyed: ");
  ASSERT_NE(std::string::npos, at) << err;
  ASSERT_EQ(2, sscanf(err.c_str() + at, "destroyed: written before %d of %d", &before, &n)) << err;
  // If the worker were already done, the logger's end would not overlap with its writing and the
  // run would prove nothing.
  EXPECT_LT(before, n) << "the worker had written every line before the logger went: " << err;
  EXPECT_NE(std::string::npos, err.find("written=" + std::to_string(n) + "\n")) << err;
}

// Lines written by the thread that logs them (no log worker) and gathered
// in the file writer's buffer reach the file when the process ends.
TEST(ProcessEnd, LinesGatheredInTheWriteBufferAreWrittenWhenTheProcessEnds) {
  struct Case {
    const char* mode;
    const char* text;
  };
  for (Case c : {Case{"exit", "],queued "}, Case{"quick", "],started "}}) {
    // The first setting takes the log worker out of the way; the other two let lines gather in the
    // write buffer, so the end of the process has to bring them out.
    Tree tree("DisableLogThread=1\nLogBufferSize=64\nLogBufferWriteRate=3600\n");
    std::string err;
    ASSERT_EQ(0, tree.Run({c.mode, "5"}, &err)) << err;
    // The argument 5 sets the number of lines in the "quick" mode; the "exit" mode is expected to
    // log 500 with the same argument.
    const size_t logged = std::string(c.mode) == "exit" ? 500u : 5u;
    EXPECT_EQ(logged, Count(tree.ProcessLogText(), c.text)) << c.mode << ": " << err;
  }
}

TEST(LazyStart, LoggingStartsByItself) {
  Tree tree;
  ASSERT_EQ(0, system(("mkdir -p '" + tree.root.Path() + "/log/Develop/quillmark_child' '" + tree.root.Path() +
                       "/log/Develop/quillmark_child_7'")
                          .c_str()));
  std::string err;
  // One line more than 10000: the child reports that logging was not initialised after 10000
  // lines, and that it was at the end.
  ASSERT_EQ(0, tree.Run({"lazy", "10001"}, &err)) << err;
  EXPECT_NE(std::string::npos, err.find("initialised after 10000: 0")) << err;
  EXPECT_NE(std::string::npos, err.find("initialised at the end: 1")) << err;
  std::vector<std::string> names;
  GetAllFileNames(tree.root.Path() + "/log/Develop/quillmark_child", FilterAny, names, false);
  std::string text;
  for (const auto& n : names) text += ReadFile(tree.root.Path() + "/log/Develop/quillmark_child/" + n);
  EXPECT_EQ(10001u, Count(text, "],lazy ")) << "the waiting lines are written, in order";
  EXPECT_LT(text.find("],lazy 0\n"), text.find("],lazy 10000\n"));

  // The registered child logs to the folder with the suffix _7, where its file is the only one.
  ASSERT_EQ(0, tree.Run({"registered"}, &err)) << err;
  names.clear();
  GetAllFileNames(tree.root.Path() + "/log/Develop/quillmark_child_7", FilterAny, names, false);
  ASSERT_EQ(1u, names.size());
  EXPECT_NE(std::string::npos,
            ReadFile(tree.root.Path() + "/log/Develop/quillmark_child_7/" + names[0]).find("],first line"));
}

TEST(Stdout, RedirectNamingAndTenMiBSwitch) {
  Tree tree("quillmark_child.RedirectStdout=1\n");
  const std::string dir = tree.root.Path() + "/var/log/Develop/quillmark_child_3";
  ASSERT_EQ(0, system(("mkdir -p '" + dir + "'").c_str()));
  // Carries the process name and number of the child, so it counts as an earlier run's file and
  // has to be gone afterwards. The next file lacks that prefix and must stay.
  WriteFile(dir + "/quillmark_child_1_3.stdout", "left by an earlier run");
  WriteFile(dir + "/unrelated.stdout", "kept");
  ASSERT_EQ(0, tree.Run({"stdout"}));
  std::vector<std::string> names;
  GetAllFileNames(dir, FilterAny, names, false);
  std::vector<std::string> ours;
  for (const auto& n : names)
    if (n.compare(0, 16, "quillmark_child_") == 0) ours.push_back(n);
  ASSERT_EQ(1u, ours.size()) << "one stdout file at a time";
  EXPECT_EQ(".stdout", ours[0].substr(ours[0].size() - 7));
  EXPECT_EQ("_3.stdout", ours[0].substr(ours[0].size() - 9));
  // The remaining file holds just the text printed after the switch; what came before went with
  // the file it was in.
  EXPECT_EQ("after switch\n", ReadFile(dir + "/" + ours[0]));
  EXPECT_TRUE(FileExists(dir + "/unrelated.stdout"));

  // With the redirection off, the text arrives in the child's ordinary output and no folder for
  // redirected output appears.
  Tree off("quillmark_child.RedirectStdout=0\n");
  std::string out;
  ASSERT_EQ(0, off.Run({"stdout"}, &out));
  EXPECT_NE(std::string::npos, out.find("hello stdout"));
  EXPECT_FALSE(FileExists(off.root.Path() + "/var/log/Develop/quillmark_child_3"));
}

TEST(Startup, EarlierRunsMoveToABackupFolderAndAreCompressed) {
  Tree tree;
  WriteFile(tree.Dev() + "/quillmark_child_20240101_120000.log", "old run\n");
  WriteFile(tree.Dev() + "/quillmark_child_20240101_110000.log.gz", "older");
  ASSERT_EQ(0, tree.Run({"startup"}));
  // The backup folder is named after the older of the two files, 11:00 and not 12:00. Both files
  // end up in it, the plain one compressed.
  const std::string backup = tree.Dev() + "/backup_20240101_110000";
  EXPECT_TRUE(FileExists(backup + "/quillmark_child_20240101_110000.log.gz"));
  const std::string gz = backup + "/quillmark_child_20240101_120000.log.gz";
  ASSERT_TRUE(FileExists(gz));
  EXPECT_FALSE(FileExists(backup + "/quillmark_child_20240101_120000.log"));
  EXPECT_EQ(0, system(("gzip -t '" + gz + "'").c_str()));
  // gzip -t proves the archive whole, but not that it holds the right text, so it is unpacked and
  // compared as well.
  ASSERT_EQ(0, system(("gzip -dc '" + gz + "' > '" + tree.root.Path() + "/plain'").c_str()));
  EXPECT_EQ("old run\n", ReadFile(tree.root.Path() + "/plain"));
  EXPECT_NE(std::string::npos, tree.ProcessLogText().find("],started"));
}
