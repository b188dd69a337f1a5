// The deletion dependency check in a process registered as the service
// monitor (3006), which answers the deployment query from a table, and as a
// service that answers the usage query 0xb007ef; a second deployed service
// has no process, so its view is read through the data layer (trails of the
// host inventory, both back ends). Dependency lines: field counts, empty
// fields, first words, the range rule, files without the section. The check
// inside a deletion (a used fibre stays with 0x4200502c) and command
// 11537526 (answers the request's fiberPhyIDs).
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "CmdMSG.h"
#include "FiberDBAccess.h"
#include "FiberDelete.h"
#include "HostInvStore.h"
#include "LinkweaveDbEnv.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "ThisProcess.h"
#include "UtilTestLog.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "qinventoryfiber.h"
#include "serviceinfo.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint16_t kProc = FIBER_SERVICE_MONITOR_PROC;

std::mutex g_mutex;
std::set<std::string> g_deployed{"appA", "appB"};
std::set<int> g_usedByA{1};
int g_usageQueries = 0;
size_t g_lastQueried = 0;  // fibres in the last usage query

void OnServiceInfo(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  const std::string app = static_cast<asn_serviceinfo::AsnGetServiceInfoReq*>(req)->appName.str();
  std::lock_guard<std::mutex> l(g_mutex);
  static_cast<asn_serviceinfo::AsnGetServiceInfoRsp*>(rsp)->iResult = g_deployed.count(app) != 0 ? 0 : 1;
}

void OnUsage(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* q = static_cast<qinventoryfiber::QAsnGetFiberIDListReq*>(req);
  auto* a = static_cast<qinventoryfiber::QAsnGetFiberIDListRsp*>(rsp);
  std::lock_guard<std::mutex> l(g_mutex);
  ++g_usageQueries;
  g_lastQueried = q->fiberList.Count();
  a->result->result = 0;
  for (const qinventoryfiber::QAsnFiberInfo& f : q->fiberList) {
    const int id = static_cast<int>(static_cast<long long>(f.fiberPhyID));
    if (g_usedByA.count(id) != 0) *a->trailIDList.Append() = id;
  }
}

AsnType* NewInfoReq() { return new asn_serviceinfo::AsnGetServiceInfoReq(); }
AsnType* NewInfoRsp() { return new asn_serviceinfo::AsnGetServiceInfoRsp(); }
AsnType* NewUsageReq() { return new qinventoryfiber::QAsnGetFiberIDListReq(); }
AsnType* NewUsageRsp() { return new qinventoryfiber::QAsnGetFiberIDListRsp(); }
CRegisterAsnCmd_WhenLoadModule g_info(FIBER_CMD_SERVICE_INFO, &NewInfoReq, &NewInfoRsp, 1, nullptr, &OnServiceInfo,
                                      false);
CRegisterAsnCmd_WhenLoadModule g_usage(FIBER_CMD_FIBER_USAGE, &NewUsageReq, &NewUsageRsp, 1, nullptr, &OnUsage, false);

void StartProcess() {
  static const bool started = [] {
    setenv("TOLVA_TRANSPORT", "local", 1);
    return lwtest::JoinAsProcess(kProc, {{8, 3}, {1, 2}, {246, 1}});
  }();
  ASSERT_TRUE(started);
}

uint32_t Call(unsigned long code, const AsnType& req, AsnType& rsp) {
  return lwtest::CallProcess(kProc, code, req, rsp, 60);
}

TELinkweave Fiber(int id) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "F" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_strDN = f.m_strUniqueID;
  f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, id));
  f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, id));
  return f;
}

TEST(FiberDependLines, FieldsAndRanges) {
  struct Case {
    const char* line;
    bool ok;
    const char* entry;
  };
  for (const Case& c : std::vector<Case>{
           {"900,svc,app,sdh,vc4,5,6", true, "900,svc,app,sdh,vc4,5,6"},
           {"900,svc,,app,sdh,vc4,5,6,", true, "900,svc,app,sdh,vc4,5,6"},    // empty fields dropped
           {"900,svc one,app,sdh,vc4,5,6", true, "900,svc,app,sdh,vc4,5,6"},  // first word only
           {"x,svc,app,sdh,vc4,5,6", true, "0,svc,app,sdh,vc4,5,6"},          // not a number: 0
           {"900,svc,app,sdh,vc4,5", false, ""},
           {"900,svc,app,sdh,vc4,5,6,7", false, ""},
       }) {
    ns_utilmib::DBViewRegInfo e;
    EXPECT_EQ(c.ok, ParseFiberDependLine(c.line, e)) << c.line;
    if (c.ok) {
      EXPECT_EQ(c.entry, e.toString()) << c.line;
    }
  }
  EXPECT_EQ("", GetFirstToken("   "));
  EXPECT_EQ("1, 2, 3", JoinIntVector({1, 2, 3}, ", "));
  ns_utilmib::DBViewRegInfo a, b;
  ParseFiberDependLine("1,a,b,c,d,1,2", a);
  ParseFiberDependLine("2,a,b,c,d,1,2", b);
  EXPECT_EQ("1,a,b,c,d,1,2; 2,a,b,c,d,1,2", TrailPrgpList2Str({a, b}, "; "));
}

class DependCheck : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    StartProcess();
    auto* b = lwtest::LoadBackend(GetParam());
    if (b == nullptr) return;
    ASSERT_NO_FATAL_FAILURE(lwtest::EnsureInventoryTables());
    static bool loaded = ModuleMgr::Instance()->LoadModuleByName("tn_invtdatalayer", 0) != nullptr;
    ASSERT_TRUE(loaded);
    // Service B (no process) carries a trail over fibre 3.
    ns_hostinv::HostTrail t;
    t.trailID = 9100 + (GetParam() == "sqlite" ? 0 : 1);
    t.fiberID = 3;
    t.name = "VC4-over-3";
    ASSERT_EQ(0, ns_hostinv::PutTrail(t));
    const std::string dir = "common/inventory/conf/depend/fiber_delete/";
    utiltest::Write(dir + "a.cfg",
                    "# services of the test\n"
                    "[fiber_delete_depend]\n"
                    "3006, svcA, appA, sdh, vc4, 1, 2\n"
                    "3999,svcB,appB,sdh,vc4,0,5\n"
                    "3006,svcC,appA,sdh,vc4,5,5\n"      // 6 not below 7: skipped
                    "3006,svcD,,appGone,sdh,vc4,5,6\n"  // not deployed
                    "[other]\n"
                    "3006,svcE,appA,sdh,vc4,1,2\n");
    utiltest::Write(dir + "b.cfg", "[something_else]\nx\n");
    utiltest::Write(dir + "sub/c.cfg", "[fiber_delete_depend]\n3006,svcF,appA,sdh,vc4,1,2\n");
    std::vector<TELinkweave> fibers{Fiber(1), Fiber(2), Fiber(3), Fiber(4)};
    Exec("delete from InventoryDB..tFiber");
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(std::list<TELinkweave>(fibers.begin(), fibers.end())));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));
    std::lock_guard<std::mutex> l(g_mutex);
    g_usageQueries = 0;
    g_usedByA = {1, 3};  // 3 is also in service B's view: listed once
  }
  void TearDown() override { pSDHDataManager->LoadRecords({}, {}); }
};

TEST_P(DependCheck, ServicesAndViewsMarkUsedFibres) {
  std::vector<int> used;
  ASSERT_EQ(0, CheckFiberFromNetWork({Fiber(1), Fiber(2), Fiber(3), Fiber(4)}, used));
  EXPECT_EQ((std::vector<int>{1, 3}), used);
  std::lock_guard<std::mutex> l(g_mutex);
  EXPECT_EQ(1, g_usageQueries);  // service A once; svcC, svcD and the other files never asked
}

TEST_P(DependCheck, CommandAnswersPhysicalIds) {
  qinventoryfiber::QAsnGetFiberIDListReq req;
  req.userID = 0;
  for (auto [unique, phy] : {std::pair<const char*, int>{"u1", 501}, {"u2", 502}, {"u3", 503}, {"nope", 509}}) {
    qinventoryfiber::QAsnFiberInfo* f = req.fiberList.Append();
    f->fiberUniqueID = unique;
    f->fiberPhyID = phy;
  }
  qinventoryfiber::QAsnGetFiberIDListRsp rsp;
  ASSERT_EQ(0u, Call(11537526, req, rsp));
  EXPECT_EQ(0, static_cast<long long>(rsp.result->result));
  std::vector<long long> ids;
  for (const auto& id : rsp.trailIDList) ids.push_back(static_cast<long long>(id));
  EXPECT_EQ((std::vector<long long>{501, 503}), ids);
  // Every looked-up entry goes into the check, the unknown one as the empty
  // record the cache leaves.
  std::lock_guard<std::mutex> l(g_mutex);
  EXPECT_EQ(4u, g_lastQueried);
}

TEST_P(DependCheck, DeletionKeepsUsedFibres) {
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_usedByA = {1};  // fibre 3 only through service B's view
  }
  FiberDeletePairList pairs;
  EXPECT_EQ(0u, DeleteFiberBatchAndNotif({Fiber(1), Fiber(2), Fiber(3)}, 1, false, "", pairs).m_ulResult);
  std::vector<std::string> out;
  for (const FiberDeletePair& p : pairs) {
    char code[16];
    std::snprintf(code, sizeof code, "%lx", p.second.m_ulResult);
    out.push_back(std::to_string(p.first.m_iFiberID) + ":" + code);
  }
  EXPECT_EQ((std::vector<std::string>{"1:4200502c", "3:4200502c", "2:0"}), out);
  TELinkweave f;
  EXPECT_EQ(0u, pSDHDataManager->GetFiberbyID(1, f));
  EXPECT_NE(0u, pSDHDataManager->GetFiberbyID(2, f));
  // Forced: the services are not asked.
  pairs.clear();
  EXPECT_EQ(0u, DeleteFiberBatchAndNotif({Fiber(1)}, 1, true, "", pairs).m_ulResult);
  ASSERT_EQ(1u, pairs.size());
  EXPECT_EQ(0u, pairs.front().second.m_ulResult);
}

INSTANTIATE_TEST_SUITE_P(Backends, DependCheck, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
