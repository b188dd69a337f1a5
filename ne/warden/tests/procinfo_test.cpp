// The process-list cache of command 4193202 against the service-monitor
// stand-in (process 3006 over a private NATS server): the first request
// answers empty and fills the cache, later ones answer from it; a failed or
// empty refresh keeps it; one timer task refreshes it however many requests
// find it empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ModuleTestSupport.h"
#include "ServiceProcInfoCatache.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "WardenMoni.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace {

tolva_test::JoinedNats* g_net = nullptr;
tolva_test::ChildProcess* g_monitor = nullptr;

void Table(const std::string& json) { tolva_test::WriteFile(g_net->dir.File("table.json"), json); }

class MonitorEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    g_net = new tolva_test::JoinedNats(3000, false);
    ASSERT_TRUE(g_net->ok);
    Table(R"({"deployed": []})");
    g_monitor = new tolva_test::ChildProcess();
    ASSERT_TRUE(tolva_test::StartSvcMonStandIn(*g_net, *g_monitor))
        << tolva_test::FileText(g_net->dir.File("svcmon.out"));
  }
  void TearDown() override {
    delete g_monitor;
    g_monitor = nullptr;
    ZetoAppMgr::Destroy();
    delete g_net;
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new MonitorEnv());

const char* kTwoApps = R"({"deployed": [
  {"appName": "AppA", "subSystem": "a", "processes": [
     {"processType": "pa1", "processID": 3000, "processHandle": 1, "status": 1},
     {"processType": "pa2", "processID": 3001, "processHandle": 2, "status": 0}]},
  {"appName": "AppB", "subSystem": "b", "processes": [
     {"processType": "pb1", "processID": 3006, "processHandle": 7, "status": 1},
     {"processType": "pb2", "processID": 3024, "processHandle": 9, "status": 2}]}]})";

AsnMoniGetAllProcInfoAck Ask() {
  AsnMoniUserID req;
  req.strUserID = "admin";
  AsnMoniGetAllProcInfoAck rsp;
  GetServiceProcInfoFromCatche(ServiceProcInfoCatache::Instance(), &req, &rsp);
  return rsp;
}

// One walk through the cache's life: its state is the process's.
TEST(ProcInfoCache, FillsOnFirstRequestAnswersFromMemoryAndKeepsItThroughFailures) {
  const std::string ip = ZETOcommon::SysConfReader::Instance()->getLocalServiceIP();
  ServiceProcInfoCatache* cache = ServiceProcInfoCatache::Instance();

  // The monitor knows nothing (404): the answer is empty and the cache too.
  Table(R"({})");
  AsnMoniGetAllProcInfoAck first = Ask();
  EXPECT_EQ(static_cast<long long>(first.ulResult), 0);
  EXPECT_TRUE(first.oMoniAllProcInfo.IsNull());
  EXPECT_TRUE(cache->Snapshot().empty());
  EXPECT_TRUE(cache->m_bTimerStarted);
  ASSERT_NE(ZetoAppMgr::Instance()->FindTaskMgrByID(201), nullptr);

  // Still empty: the request refreshes again but starts no second timer.
  Table(kTwoApps);
  AsnMoniGetAllProcInfoAck second = Ask();
  EXPECT_TRUE(second.oMoniAllProcInfo.IsNull());
  ASSERT_EQ(cache->Snapshot().size(), 1u);

  AsnMoniGetAllProcInfoAck third = Ask();
  EXPECT_EQ(static_cast<long long>(third.ulResult), 0);
  ASSERT_FALSE(third.oMoniAllProcInfo.IsNull());
  ASSERT_EQ(third.oMoniAllProcInfo->size(), 1u);
  const AsnMoniOneSvrProcInfo& svr = *third.oMoniAllProcInfo->First();
  EXPECT_EQ(svr.strServerName.str(), "ZPV");
  EXPECT_EQ(svr.strIP.str(), ip);
  EXPECT_EQ(static_cast<long long>(svr.bMainMoni), 1);
  struct Want {
    const char* name;
    const char* service;
    int id, handle, state;
  };
  const Want want[] = {{"pa1", "AppA", 3000, 1, 1},
                       {"pa2", "AppA", 3001, 2, 0},
                       {"pb1", "AppB", 3006, 7, 1},
                       {"pb2", "AppB", 3024, 9, 2}};
  ASSERT_EQ(svr.oMoniOneProcInfoList.size(), 4u);
  int i = 0;
  for (const AsnMoniOneProcInfo& p : svr.oMoniOneProcInfoList) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.strProcName.str(), want[i].name);
    EXPECT_EQ(p.strServiceName.str(), want[i].service);
    EXPECT_EQ(static_cast<long long>(p.iStaticProcID), want[i].id);
    EXPECT_EQ(static_cast<long long>(p.iStaticProcHandle), want[i].handle);
    EXPECT_EQ(static_cast<long long>(p.iProcHandle), want[i].handle);
    EXPECT_EQ(static_cast<long long>(p.iProcState), want[i].state);
    EXPECT_EQ(p.strProFuncDesc.str(), "");
    EXPECT_EQ(static_cast<long long>(p.iMemoUsed), 0);
    ++i;
  }

  // A failed refresh (404) and one that lists no process keep the cache.
  for (const char* table : {R"({})", R"({"deployed": [{"appName": "Empty", "subSystem": "e"}]})"}) {
    SCOPED_TRACE(table);
    Table(table);
    RefreshAllProcCatche(cache);
    ASSERT_EQ(cache->Snapshot().size(), 1u);
    EXPECT_EQ(cache->Snapshot().begin()->second.size(), 4u);
  }
}

TEST(ProcInfoCache, TheTimerRefreshesAndIgnoresOtherTimerIds) {
  ServiceProcInfoCatache* cache = ServiceProcInfoCatache::Instance();
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(201);
  ASSERT_NE(mgr, nullptr);
  ServiceProcInfoTimer timer(mgr);
  Table(R"({"deployed": [{"appName": "AppC", "subSystem": "c", "processes": [
           {"processType": "pc", "processID": 1, "processHandle": 1, "status": 1}]}]})");
  // Not its timer: nothing happens.
  EXPECT_EQ(timer.ZetoTaskTimeInterval(12345), 0);
  EXPECT_EQ(cache->Snapshot().begin()->second.size(), 4u);
  // Its own (unarmed, -1) id: refresh and re-arm for 300 seconds.
  EXPECT_EQ(timer.ZetoTaskTimeInterval(timer.TimerId()), 0);
  ASSERT_EQ(cache->Snapshot().begin()->second.size(), 1u);
  EXPECT_EQ(cache->Snapshot().begin()->second[0].processName, "pc");
  EXPECT_NE(timer.TimerId(), -1);
  timer.DelTaskTimeInterval(timer.TimerId());
}

}  // namespace
