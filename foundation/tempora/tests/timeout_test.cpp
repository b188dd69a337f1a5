// Request time-outs from the sectioned time-out file, with reloads on the
// host clock, and the key-value file cache of the same object.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <string>

#include "StaticLockSingletonTest.h"
#include "TNReqTimeoutIF.h"
#include "TemporaTestEnv.h"
#include "TestSupport.h"
#include "ZetoClock.h"
#include "timeout/TNReqTimeoutImpl.h"

using VUDO_util::TNReqTimeoutImpl;

namespace {

void SetMtime(const std::string& path, time_t t) {
  struct utimbuf times {
    t, t
  };
  ASSERT_EQ(0, utime(path.c_str(), &times));
}

std::string DataFile(const std::string& name) {
  return tolva_test::SourceDir() + "/foundation/tempora/tests/data/" + name;
}

class TimeoutTest : public ::testing::Test {
 protected:
  void SetUp() override { zeto::SetClock(&m_clock); }
  void TearDown() override { zeto::SetClock(nullptr); }
  void Advance(int s) { m_clock.Advance(std::chrono::seconds(s)); }
  std::string Write(const std::string& content, time_t mtime) {
    const std::string path = m_dir.File("reqtimeout.cfg");
    tolva_test::WriteFile(path, content);
    SetMtime(path, mtime);
    return path;
  }
  zeto::ManualClock m_clock;
  tolva_test::TempDir m_dir;
};

TEST_F(TimeoutTest, CommandTimeoutPlusOffset) {
  TNReqTimeoutImpl t;
  EXPECT_EQ(45, t.GetReqTimeoutByDefault(11534909, 45));  // nothing loaded: the caller's default
  EXPECT_EQ(60, t.GetReqTimeoutByDefault(11534909, 0));
  EXPECT_TRUE(t.LoadTimeoutCfgFile(
      Write("[cmdreq_common_config]\noffset_time = 5\n[cmdreq_command_timeout]\n11534909 = 120\n", 1000)));
  for (int def : {0, 60, 3000}) EXPECT_EQ(125, t.GetReqTimeoutByDefault(11534909, def));
  EXPECT_EQ(65, t.GetReqTimeoutByDefault(1, 60));
  EXPECT_EQ(60, t.GetReqTimeoutByDefault(2, 2147483647));  // the sum does not wrap negative

  EXPECT_TRUE(t.LoadTimeoutCfgFile(Write("[cmdreq_common_config]\noffset_time = -100\n", 1001)));
  EXPECT_EQ(60, t.GetReqTimeoutByDefault(2, 60));  // -40 is not positive
}

TEST_F(TimeoutTest, TheFileFormat) {
  TNReqTimeoutImpl t;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(t.LoadTimeoutCfgFile(DataFile("reqtimeout.cfg")));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(90, t.GetDefaultTimeout());
  EXPECT_EQ(5, t.GetOffset());
  EXPECT_FALSE(t.IsAutoRefresh());
  EXPECT_EQ(125, t.GetReqTimeoutByDefault(11534909, 60));  // the first section of the name counts
  EXPECT_EQ(705, t.GetReqTimeoutByDefault(11536367, 60));
  EXPECT_EQ(905, t.GetReqTimeoutByDefault(11534908, 60));
  EXPECT_EQ((std::map<int, int>{{11534909, 2}}), t.GetTimedualTable());

  TNReqTimeoutImpl::Sections s;
  EXPECT_EQ(0, TNReqTimeoutImpl::LoadCfgFileContent(DataFile("reqtimeout.cfg"), s));
  EXPECT_EQ(0u, s.count("empty_section"));
  EXPECT_EQ((std::vector<std::string>{"default_timeout = 90", "offset_time = 5", "need_auto_refresh = 0"}),
            s["cmdreq_common_config"]);
  EXPECT_EQ(-1, TNReqTimeoutImpl::LoadCfgFileContent(m_dir.File("missing"), s));

  // getattribute: a non-number after '=' is 0, nothing after it or no '='
  // is the default.
  // The key is found anywhere in a line: the first line holding it counts.
  const std::vector<std::string> lines = {"alpha = xyz", "beta =", "gamma", "delta = -7 s", "x_delta = 9"};
  EXPECT_EQ(0, TNReqTimeoutImpl::getattribute(lines, "alpha", 60));
  EXPECT_EQ(60, TNReqTimeoutImpl::getattribute(lines, "beta", 60));
  EXPECT_EQ(60, TNReqTimeoutImpl::getattribute(lines, "gamma", 60));
  EXPECT_EQ(-7, TNReqTimeoutImpl::getattribute(lines, "delta", 60));
  EXPECT_EQ(60, TNReqTimeoutImpl::getattribute(lines, "epsilon", 60));
}

// Lines and the text are trimmed of blanks, then tabs, then blanks again: a
// tab behind a blank behind a tab stays, and a line of only such blanks and
// tabs can still make a section.
TEST_F(TimeoutTest, TrimsBlanksThenTabsThenBlanks) {
  TNReqTimeoutImpl::Sections s;
  EXPECT_EQ(0, TNReqTimeoutImpl::LoadCfgFileContent(
                   Write(" \t[cmdreq_command_timeout]\t \n\t \t120 = 30\n \t 121 = 31 \t \n", 1000), s));
  EXPECT_EQ((std::vector<std::string>{"\t120 = 30", "121 = 31"}), s["cmdreq_command_timeout"]);

  TNReqTimeoutImpl t;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(t.LoadTimeoutCfgFile(Write("[cmdreq_common_config]\n\t \t \t\n", 1001)));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(60, t.GetDefaultTimeout());
}

TEST_F(TimeoutTest, BrokenFiles) {
  TNReqTimeoutImpl t;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(t.LoadTimeoutCfgFile(m_dir.File("missing.cfg")));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStdout().find("This will cause reqtimeout to DEFAULT_TIMEOUT(60s)"));

  // CR LF line ends: the headers keep their CR, so no section is named.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(t.LoadTimeoutCfgFile(Write("[cmdreq_common_config]\r\noffset_time = 5\r\n", 1000)));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("missing section cmdreq_common_config"));
  EXPECT_EQ(60, t.GetReqTimeoutByDefault(1, 60));

  // No common section: command entries still load, the load reports false.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(t.LoadTimeoutCfgFile(Write("top = 1\n[cmdreq_command_timeout]\n120 = 30 # comment\n[a]\n[b]\n", 1001)));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(t.IscfgLoadSuccess());
  EXPECT_EQ(30, t.GetReqTimeoutByDefault(120, 60));
}

// Every command line with a '=' sets its entry: a time-out that is no number
// reads as 0 (then the answer is the offset, or 60 when that is not
// positive), a code that is no number as code 0.
TEST_F(TimeoutTest, CommandLinesThatAreNoNumbers) {
  struct Case {
    const char* line;
    int code;
    int answer;
  };
  for (const Case& c : {Case{"7 = abc", 7, 5}, Case{"7 =", 7, 5}, Case{"x = 9", 0, 14}, Case{"7 9", 7, 65}}) {
    TNReqTimeoutImpl t;
    EXPECT_TRUE(t.LoadTimeoutCfgFile(
        Write(std::string("[cmdreq_common_config]\noffset_time = 5\n[cmdreq_command_timeout]\n") + c.line + "\n", 1000)));
    EXPECT_EQ(c.answer, t.GetReqTimeoutByDefault(c.code, 60)) << c.line;
  }
  TNReqTimeoutImpl neg;
  EXPECT_TRUE(neg.LoadTimeoutCfgFile(
      Write("[cmdreq_common_config]\noffset_time = -5\n[cmdreq_command_timeout]\n7 = none\n", 1001)));
  EXPECT_EQ(60, neg.GetReqTimeoutByDefault(7, 30));
}

TEST_F(TimeoutTest, ReloadsFollowTheAutoRefreshSwitch) {
  TNReqTimeoutImpl off;
  const std::string path =
      Write("[cmdreq_common_config]\nneed_auto_refresh = 0\n[cmdreq_command_timeout]\n7 = 10\n", 1000);
  ASSERT_TRUE(off.LoadTimeoutCfgFile(path));
  EXPECT_EQ(10, off.GetReqTimeoutByDefault(7, 60));
  Write("[cmdreq_common_config]\nneed_auto_refresh = 0\n[cmdreq_command_timeout]\n7 = 20\n", 2000);
  Advance(301);
  EXPECT_EQ(10, off.GetReqTimeoutByDefault(7, 60));  // never re-read

  TNReqTimeoutImpl on;
  Write("[cmdreq_common_config]\nneed_auto_refresh = 1\n[cmdreq_command_timeout]\n7 = 10\n", 3000);
  ASSERT_TRUE(on.LoadTimeoutCfgFile(path));
  EXPECT_EQ(10, on.GetReqTimeoutByDefault(7, 60));  // this first lookup is the first due check
  Write("[cmdreq_common_config]\nneed_auto_refresh = 1\n[cmdreq_command_timeout]\n7 = 20\n", 3010);
  Advance(300);
  EXPECT_EQ(10, on.GetReqTimeoutByDefault(7, 60));
  Advance(1);
  EXPECT_EQ(20, on.GetReqTimeoutByDefault(7, 60));

  // A load that lost its common section is tried again at every due check.
  Write("[cmdreq_command_timeout]\n7 = 30\n", 3020);
  Advance(301);
  testing::internal::CaptureStdout();
  EXPECT_EQ(30, on.GetReqTimeoutByDefault(7, 60));
  Advance(301);
  EXPECT_EQ(30, on.GetReqTimeoutByDefault(7, 60));
  const std::string out = testing::internal::GetCapturedStdout();
  size_t warnings = 0;
  for (size_t p = out.find("missing section"); p != std::string::npos; p = out.find("missing section", p + 1))
    ++warnings;
  EXPECT_EQ(2u, warnings);
}

TEST(TimeoutReload, TheFirstCheckIsDueAlsoInTheFirst300SecondsOfTheHostClock) {
  // The host clock counts from the machine's start: 100 s after it, the
  // first lookup still makes the first due check and sees a changed file.
  zeto::ManualClock clock(zeto::ManualClock::time_point(std::chrono::seconds(100)));
  zeto::SetClock(&clock);
  tolva_test::TempDir dir;
  const std::string path = dir.File("reqtimeout.cfg");
  int mtime = 1000;
  auto write = [&](int timeout) {
    tolva_test::WriteFile(path, "[cmdreq_common_config]\nneed_auto_refresh = 1\n[cmdreq_command_timeout]\n7 = " +
                                    std::to_string(timeout) + "\n");
    SetMtime(path, mtime += 1000);
  };
  write(10);
  TNReqTimeoutImpl t;
  ASSERT_TRUE(t.LoadTimeoutCfgFile(path));
  write(20);
  EXPECT_EQ(20, t.GetReqTimeoutByDefault(7, 60));
  // Init makes the next check due at once again.
  t.Init();
  write(30);
  ASSERT_TRUE(t.LoadTimeoutCfgFile(path));
  write(40);
  EXPECT_EQ(40, t.GetReqTimeoutByDefault(7, 60));
  // Then the next check is due only more than 300 s after this one.
  write(50);
  clock.Advance(std::chrono::seconds(300));
  EXPECT_EQ(40, t.GetReqTimeoutByDefault(7, 60));
  clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(50, t.GetReqTimeoutByDefault(7, 60));
  zeto::SetClock(nullptr);
}

TEST_F(TimeoutTest, KeyValueFilesThroughTheCache) {
  TNReqTimeoutImpl t;
  const std::string kv = m_dir.File("common.cfg");
  tolva_test::WriteFile(kv, "AdvanceAsnTrace = 0x3\ntext = abc\n");
  int v = 0;
  EXPECT_TRUE(t.GetItemValue(kv, "AdvanceAsnTrace", v));
  EXPECT_EQ(3, v);
  EXPECT_FALSE(t.GetItemValue(kv, "text", v));
  EXPECT_FALSE(t.GetItemValue(kv, "absent", v));

  ttest::TraceTap tap;
  EXPECT_FALSE(t.GetItemValue(m_dir.File("none.cfg"), "k", v));
  EXPECT_FALSE(t.GetItemValue(m_dir.File("none.cfg"), "k", v));
  EXPECT_EQ(1u, tap.Matching("GetTNReadcfg_nolock  InitByFileName failed!").size());
}

TEST(TimeoutSingleton, InstanceAndDestroy) {
  VUDO_util::TNReqTimeoutIF* a = VUDO_util::TNReqTimeoutIF::Instance();
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a, VUDO_util::TNReqTimeoutIF::Instance());
  VUDO_util::TNReqTimeoutIF::Destroy();
  EXPECT_EQ(nullptr, VUDO_util::TNReqTimeoutIF::m_pInstance);
}

TEST(TimeoutSingleton, MadeAndDroppedUnderTheStaticObjectLock) {
  tolva_test::ExpectMadeOnceUnderStaticLock(&VUDO_util::TNReqTimeoutIF::Instance, &VUDO_util::TNReqTimeoutIF::Destroy);
  EXPECT_EQ(nullptr, VUDO_util::TNReqTimeoutIF::m_pInstance);
}

}  // namespace
