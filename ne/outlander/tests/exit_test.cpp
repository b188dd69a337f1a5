// The start-up run of a process that starts exiting during the wait: the
// wait ends, the router query and the three synchronisation passes still run
// (against the resource-service stand-in, SQLite), the refresh commands do
// not. The exit flag cannot be lowered again, so this is a program of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CHttpClient.h"
#include "DbTestEnv.h"
#include "OutlanderUtil.h"
#include "ResourceService.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ThirdNETimer.h"
#include "ThirdNeDBAccess.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"

namespace {

tolva_test::CaughtLines g_lines;
void Watch(const char*, int, const std::string& text) { g_lines.Add(text); }
bool Saw(const std::string& part) { return g_lines.Has(part); }

TEST(OutlanderStartupExit, AnExitDuringTheWaitStillSynchronisesButRefreshesNothing) {
  tolva_test::TempDir dir;
  tolva_sim::ResourceService store(dir.Path());
  ASSERT_NE(0, store.Port());
  CHttpClient::setTrustedCAFile(store.CertFile());
  const std::string deploy = dir.File("deploy.json");
  const std::string extra =
      "\"rest\": {\"url\": \"" + store.BaseUrl() +
      "\"}, \"processes\": {\"outlander_exit_test\": {\"IR\": {\"ip\": \"127.0.0.1\", \"port\": " +
      std::to_string(store.Port()) + "}}}";
  ASSERT_EQ("", tolva_test::WriteDbDeployFile(deploy, "sqlite", dir.Path() + "/db", extra));
  setenv("APP_CONF_FILE", deploy.c_str(), 1);
  setenv("PROCESS_NAME", "outlander_exit_test", 1);
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  ASSERT_EQ(0, CThirdNeDBAccess::CreateTable());
  std::list<ThirdNeDevInfo> rows(1);
  rows.front().iDevID = 9;
  rows.front().iDevType = 256;
  rows.front().strDevIPAddress = "10.0.0.9";
  rows.front().strDevName = "gone";
  ASSERT_EQ(0, CThirdNeDBAccess::InsertDevToDB(rows));
  tolva_sim::ResourceService::Ne ne;
  ne.id = 5;
  ne.typeId = (256u << 16) | 2;
  ne.ip = "10.0.0.5";
  ne.name = "new";
  store.AddNe(ne);
  SetOutlanderLineObserver(&Watch);

  // The clock never moves: only the exit ends the wait.
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  ThirdNETimer timer(nullptr, "TNInitFiberAlarmInfoTask");
  EXPECT_EQ(5, timer.ZetoGetTaskState());
  auto run = std::async(std::launch::async, [&] { return timer.ZetoTaskTimeInterval(timer.TimerId()); });
  EXPECT_EQ(std::future_status::timeout, run.wait_for(std::chrono::milliseconds(500)));
  // Still waiting: the insert pass has not begun.
  EXPECT_FALSE(Saw("[InsertDevFromEAMDB]"));
  ZetoSetExitFlag();
  ASSERT_EQ(std::future_status::ready, run.wait_for(std::chrono::seconds(60)));
  EXPECT_EQ(0, run.get());
  // The three passes ran after the exit.
  EXPECT_TRUE(Saw("[InsertDevFromEAMDB]toInsert DevID 5 "));
  EXPECT_TRUE(Saw("[DeleteDevFromEAMDB]All lstDevDelete num 1 toDeleteDev num 1 "));
  EXPECT_TRUE(Saw("[UpdateDevFromEAMDB] total dev num in tbl 1"));
  std::list<ThirdNeDevInfo> now;
  ASSERT_EQ(0, CThirdNeDBAccess::SelectNEInstFromDB({}, now));
  ASSERT_EQ(1u, now.size());
  EXPECT_EQ(5, now.front().iDevID);
  EXPECT_EQ("new", now.front().strDevName);
  SetOutlanderLineObserver(nullptr);
  zeto::SetClock(nullptr);
}

}  // namespace
