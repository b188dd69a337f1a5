// The alarm task of this process (3024) on a manual clock, joined to a
// private NATS server beside the fault-service stand-in (process 56, a child
// process): every 600 s the stored alarms that are due go to the fault
// service; while it is down they stay stored and are sent again at growing
// intervals, once it runs they reach it once each and its acknowledgement
// drops them from the alarm file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "BalebinAlarm.h"
#include "JsonTestSupport.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoKeyStore.h"
#include "ZetoTaskMgr.h"

namespace {

bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 30000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

// A stored record of fault `id` with flag `flag`, as an earlier run left it.
std::string Record(int id, int flag) {
  const std::string n = std::to_string(id);
  return "[ALARM]\nsFaultID=" + n + "\nsReasonID=" + n + "\ncFaultFlag=" + std::to_string(flag) +
         "\ncFaultLevel=1\nlIndex=" + n +
         "\nstrDetail=\nstrDevIP=127.0.0.1\nstrPara=\nfaultDateTm=2024-3-7 9:5:0\n"
         "[/ALARM]\n";
}

// The reports the stand-in recorded.
std::vector<Json::Value> JsonLines(const std::string& file) {
  std::string bad;
  std::vector<Json::Value> out =
      tolva_test::ParseJsonLines(tolva_test::FileExists(file) ? tolva_test::ReadFile(file) : "", &bad);
  EXPECT_EQ("", bad);
  return out;
}

// How often each stored record was sent, in stored order.
std::vector<int> Sends() { return CAlarmMgr::Instance()->Sends(); }

TEST(AlarmDelivery, PassesEvery600SecondsReachTheFaultServiceOnceItRuns) {
  tolva_test::TempDir dir;
  const std::string root = dir.Path() + "/inst/";
  const std::string src = std::getenv("TOLVA_SOURCE_DIR");
  ASSERT_EQ(0, std::system(("mkdir -p '" + root + "var/log' && cp -a '" + src + "/package/.' '" + root + "'").c_str()));
  setenv("APP_ROOT", root.c_str(), 1);
  setenv("_APP_LOG_DIR", (root + "var/log").c_str(), 1);
  const std::string alarmFile = root + "common/balebin/conf/nmslogalarm.cfg";
  // Three records of an earlier run, not yet acknowledged: read back when the
  // manager is first used.
  tolva_test::WriteFile(alarmFile, Record(5002, 1) + Record(5012, 3) + Record(5014, 3));

  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  tolva_test::NatsServer nats(dir.Path());
  if (tolva_test::ServiceMissing(nats.Start() ? "" : "nats-server does not start")) return;
  const std::string conf = nats.WriteDeployFile();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  // The install key under APP_ROOT, shared with the stand-in: its
  // acknowledgement is a server process's.
  ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
  ASSERT_TRUE(InitProcessEnv(3024, nullptr, false, 0, nullptr, true));
  auto* mgr = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 10);
  ASSERT_EQ(1, mgr->InitEnv());
  ASSERT_EQ(0, ZetoAppMgr::Instance()->TMInsertTaskMgr(mgr, false));
  ASSERT_EQ(3u, CAlarmMgr::Instance()->Records().size());

  auto* alarm = new CAlarmTask(mgr, "AlarmTask");
  ASSERT_TRUE(mgr->TMInsertStaticTask(alarm, 1));
  // One pass: the timer comes due 600 s after the end of the previous pass;
  // the pass is over once the task armed its next timer.
  auto pass = [&] {
    const long before = alarm->TimerId();
    clock.Advance(std::chrono::seconds(kAlarmPassSeconds));
    return WaitFor([&] { return alarm->TimerId() != before && alarm->TimerId() > 0; });
  };
  ASSERT_TRUE(pass());

  // No fault service: pass 1 sent them into nowhere, pass 2 leaves them,
  // pass 3 sends them again; they stay stored.
  EXPECT_EQ((std::vector<int>{1, 1, 1}), Sends());
  ASSERT_TRUE(pass());
  EXPECT_EQ((std::vector<int>{1, 1, 1}), Sends());
  ASSERT_TRUE(pass());
  EXPECT_EQ((std::vector<int>{2, 2, 2}), Sends());
  EXPECT_EQ(Record(5002, 1) + Record(5012, 3) + Record(5014, 3), tolva_test::ReadFile(alarmFile));

  // The fault service comes up. Passes 4 to 6 wait for an acknowledgement of
  // the second send; pass 7 reaches the service, which acknowledges.
  const std::string received = dir.File("received.jsonl"), ready = dir.File("fault.ready");
  tolva_test::ChildProcess fault;
  ASSERT_TRUE(fault.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "fault", "simfault"},
                          {"APP_CONF_FILE=" + conf, "SIMFAULT_READY=" + ready, "SIMFAULT_LOG=" + received,
                           "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                          dir.File("fault.out")));
  ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(ready) && !tolva_test::ReadFile(ready).empty(); }))
      << tolva_test::ReadFile(dir.File("fault.out"));
  for (int i = 4; i <= 6; ++i) {
    ASSERT_TRUE(pass()) << i;
    EXPECT_EQ((std::vector<int>{2, 2, 2}), Sends()) << i;
  }
  EXPECT_TRUE(JsonLines(received).empty());
  ASSERT_TRUE(pass());
  ASSERT_TRUE(WaitFor([&] { return CAlarmMgr::Instance()->Records().empty(); }))
      << tolva_test::ReadFile(dir.File("fault.out"));
  EXPECT_TRUE(WaitFor([&] { return tolva_test::ReadFile(alarmFile).empty(); })) << tolva_test::ReadFile(alarmFile);
  const std::vector<Json::Value> got = JsonLines(received);
  ASSERT_EQ(3u, got.size()) << tolva_test::ReadFile(received);
  const struct { int id, flag; } want[] = {{5002, 1}, {5012, 3}, {5014, 3}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(want[i].id, got[i]["sFaultID"].asInt()) << i;
    EXPECT_EQ(want[i].id, got[i]["lIndex"].asInt()) << i;
    EXPECT_EQ(want[i].flag, got[i]["cFaultFlag"].asInt()) << i;
    EXPECT_EQ(3024, got[i]["from"].asInt()) << i;
    EXPECT_EQ("OS=1", got[i]["strFdn"].asString()) << i;
    EXPECT_EQ("2024-3-7 9:5:0", got[i]["faultDateTm"].asString()) << i;
  }
  // Acknowledged, they are not sent again.
  ASSERT_TRUE(pass());
  EXPECT_EQ(3u, JsonLines(received).size());

  fault.Signal(SIGTERM);
  EXPECT_EQ(0, fault.Wait(10000)) << tolva_test::ReadFile(dir.File("fault.out"));
  ZetoAppMgr::Destroy();
  zeto::SetClock(nullptr);
}

}  // namespace
