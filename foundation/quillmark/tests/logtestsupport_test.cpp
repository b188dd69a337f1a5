// The process log other modules' tests start in their roots: its
// configuration laid out, lines written at once and found by waiting.
#include <gtest/gtest.h>

#include <thread>

#include "LogProcess.h"
#include "LogTestSupport.h"
#include "TestSupport.h"

namespace {

const std::string kConf = "/rtsp/DIVUdavu/zod/frame/conf/logconfig.cfg";

tolva_test::TempDir& Root() {
  static tolva_test::TempDir d;
  return d;
}

TEST(LogTestSupport, StartsTheLogInTheRootAndWritesEachLineAtOnce) {
  const std::string dir = tolva_test::StartProcessLog(Root().Path(), "logtestsupport_test");
  ASSERT_EQ(Root().Path() + "/log", dir);
  EXPECT_EQ(tolva_test::ReadFile(tolva_test::SourceDir() + "/foundation/quillmark/testsupport/logconfig.cfg"),
            tolva_test::FileText(Root().Path() + kConf));
  LogProcess::Info("first line 7131", LOG_LOCATION);
  // In the file by the time the call returns.
  EXPECT_NE(std::string::npos, tolva_test::ReadLogTree(dir).find("first line 7131"));
  EXPECT_NE(std::string::npos,
            tolva_test::ReadLogFolder(dir + "/Develop/logtestsupport_test").find("first line 7131"));
  // Debug lines too.
  LogProcess::Debug("debug line 7132", LOG_LOCATION);
  EXPECT_NE(std::string::npos, tolva_test::ReadLogTree(dir).find("debug line 7132"));

  std::thread later([] { LogProcess::Warn("other thread 7133", LOG_LOCATION); });
  EXPECT_TRUE(tolva_test::WaitForLogText(dir, "other thread 7133"));
  later.join();
  EXPECT_FALSE(tolva_test::WaitForLogText(dir, "never written 7134", 200));
}

TEST(LogTestSupport, LaysOutARootForAChildProcess) {
  tolva_test::TempDir child;
  ASSERT_TRUE(tolva_test::LayOutProcessLog(child.Path(), child.Path() + "/logs/here"));
  EXPECT_TRUE(tolva_test::FileExists(child.Path() + kConf));
  EXPECT_TRUE(tolva_test::FileExists(child.Path() + "/logs/here"));
  // A root below a file cannot be laid out.
  tolva_test::WriteFile(child.File("plain"), "x");
  EXPECT_FALSE(tolva_test::LayOutProcessLog(child.File("plain"), child.File("plain/log")));
}

}  // namespace
