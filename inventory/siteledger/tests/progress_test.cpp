// Progress and cancellation of a list command sent to this process over the
// process-local transport: the rack create reports 95·k/n after the k-th of
// n racks and 100 at the end, and a cancel of its mission stops the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "SiteCommands.h"
#include "SiteledgerTestEnv.h"
#include "VUDOProgress.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asninventorymgr.h"

namespace {

constexpr uint16_t kProc = 3023;

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<int> g_percents;

int OnReport(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  VUDO_util::ProgressReport r;
  if (VUDO_util::DecodeProgressReport(msg->Body(), msg->BodyLen(), r)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_percents.push_back(r.percent);
  }
  g_cv.notify_all();
  return -1;
}

bool StartProcess() {
  static const bool started = [] {
    if (!InitProcessEnv(kProc, nullptr, false, 0, nullptr, true)) return false;
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    for (auto [id, threads] : {std::pair<int, int>{1, 2}, {246, 1}, {6, 1}}) {
      auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
      if (mgr->InitEnv() == 0) return false;
      app->TMInsertTaskMgr(mgr, false);
    }
    if (VUDO_util::InitProgressTask(246) != 0) return false;
    ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 6, nullptr, &OnReport);
    return true;
  }();
  return started;
}

CmdMSG* Send(uint32_t code, const std::string& body, uint8_t tm) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = kProc;
  m->m_ucDstTmId = tm;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 30);
  return answer;
}

class Progress : public sltest::SiteDbTest {
 protected:
  void SetUp() override {
    sltest::SiteDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(StartProcess());
    std::lock_guard<std::mutex> lock(g_mutex);
    g_percents.clear();
  }
  // Sends a request over the transport to task manager 1; its answer.
  template <class Rsp, class Req>
  Rsp Ask(uint32_t code, const Req& q) {
    std::string body;
    EXPECT_TRUE(AsnEncode(q, body));
    Rsp r;
    CmdMSG* answer = Send(code, body, 1);
    EXPECT_NE(nullptr, answer);
    if (answer != nullptr) {
      EXPECT_TRUE(AsnDecode(r, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen())));
      delete answer;
    }
    return r;
  }
  asninventorymgr::AsnInventoryRackNewRsp Create(int mission, const std::vector<std::string>& names) {
    asninventorymgr::AsnInventoryRackNewReq q;
    q.iMissionId = mission;
    for (const std::string& n : names) q.oAsnRackList.Append()->strRackName = n;
    return Ask<asninventorymgr::AsnInventoryRackNewRsp>(11534652, q);
  }
  asninventorymgr::AsnInventorySiteNewRsp CreateSites(int mission, const std::vector<std::string>& names) {
    asninventorymgr::AsnInventorySiteNewReq q;
    q.iMissionId = mission;
    for (const std::string& n : names) q.oInventorySiteLst.Append()->strSiteName = n;
    return Ask<asninventorymgr::AsnInventorySiteNewRsp>(11534643, q);
  }
  // Cancels a mission; true when the progress task took the cancel.
  bool Cancel(int32_t mission) {
    uint32_t accepted = 1;
    for (int i = 0; i < 200 && accepted != 0; ++i) {
      std::string body(reinterpret_cast<const char*>(&mission), sizeof mission);
      CmdMSG* answer = Send(VUDO_util::ZETO_PROGRESS_CANCEL_CMD, body, 246);
      accepted = answer != nullptr ? ZetoMsgGetErrorCode(answer) : 1;
      delete answer;
    }
    return accepted == 0;
  }
  std::vector<int> WaitForPercent(int percent) {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cv.wait_for(lock, std::chrono::seconds(20),
                  [&] { return std::find(g_percents.begin(), g_percents.end(), percent) != g_percents.end(); });
    return g_percents;
  }
  std::vector<int> WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cv.wait_for(lock, std::chrono::seconds(20), [&] { return g_percents.size() >= n; });
    return g_percents;
  }
};

TEST_P(Progress, ReportsAfterEachRackAndAtTheEnd) {
  asninventorymgr::AsnInventoryRackNewRsp r = Create(41, {"a", "b", "c", "d"});
  EXPECT_EQ(0, r.erroResult->result.get()->Value());
  EXPECT_EQ((std::vector<int>{23, 47, 71, 95, 100}), WaitFor(5));
}

TEST_P(Progress, ACancelStopsTheList) {
  Sql("insert into tbl_inventory_rack (iRackId, strRackName) values (1, 'dup')");
  // The second rack waits for its id while this thread holds the id lock; the
  // mission is cancelled once the first rack (refused) has been reported.
  siteledger::ModuleLocks().id.lock();
  asninventorymgr::AsnInventoryRackNewRsp r;
  std::thread client([&] { r = Create(42, {"dup", "b", "c", "d"}); });
  ASSERT_EQ((std::vector<int>{23}), WaitFor(1));
  const bool accepted = Cancel(42);
  siteledger::ModuleLocks().id.unlock();
  client.join();
  EXPECT_TRUE(accepted);
  // The rack under way when the cancel came may stand; none after it.
  EXPECT_TRUE(Rows("select strRackName from tbl_inventory_rack where strRackName in ('c', 'd')").empty());
  ASSERT_GE(r.erroResult->errList.Count(), 1u);
  EXPECT_EQ("dup", r.erroResult->errList.First()->strObjName.str());
}

// A cancelled site creation ends without its 100; a creation that runs to
// its end sends it.
TEST_P(Progress, ACancelledSiteCreationEndsWithoutItsHundred) {
  // The first site waits for its id while this thread holds the id lock;
  // the mission is cancelled meanwhile, so the list stops after it.
  siteledger::ModuleLocks().id.lock();
  asninventorymgr::AsnInventorySiteNewRsp r;
  std::thread client([&] { r = CreateSites(43, {"a", "b", "c"}); });
  const bool accepted = Cancel(43);
  siteledger::ModuleLocks().id.unlock();
  client.join();
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(Rows("select strSiteName from tbl_inventory_site where strSiteName in ('b', 'c')").empty());
  // The next creation's reports (47, 95, 100) come after every report of the
  // cancelled one.
  asninventorymgr::AsnInventorySiteNewRsp next = CreateSites(44, {"y", "z"});
  EXPECT_EQ(0, next.erroResult->result.get()->Value());
  std::vector<int> seen;
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cv.wait_for(lock, std::chrono::seconds(20), [&] {
      auto from = std::find(g_percents.begin(), g_percents.end(), 47);
      return from != g_percents.end() && std::find(from, g_percents.end(), 100) != g_percents.end();
    });
    seen = g_percents;
  }
  const auto second = std::find(seen.begin(), seen.end(), 47);
  ASSERT_NE(seen.end(), second);
  EXPECT_EQ(second, std::find(seen.begin(), second, 100)) << ::testing::PrintToString(seen);
  EXPECT_EQ((std::vector<int>{47, 95, 100}), std::vector<int>(second, seen.end()));
}

SITELEDGER_BOTH_BACKENDS(Progress);

}  // namespace
