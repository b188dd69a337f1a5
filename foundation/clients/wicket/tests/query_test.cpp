// The alarm query over the host's message transport (in-process delivery):
// this test process is the alarm service, process 56, answering 2158 with
// the packages a test asks for.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "CAsnCmd.h"
#include "UtilTestLog.h"
#include "WicketAlarm.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnalarm.h"
#include "asnglobal.h"

using namespace ns_wicket;

namespace {

constexpr int kCmd = 2158;

// One answer package: its records (by serial number), its total and error.
struct Package {
  std::vector<int> serials;
  // How many packages the whole answer has, repeated in each of them: an exchange of three carries
  // 3 three times.
  int frameTotal;
  int error;
};

// Guards the three vectors below, which the command handler and the test body both use. Hold it
// for each access, reads included.
std::mutex g_mutex;
std::vector<size_t> g_requestSizes;        // lstTopoOID count of each request
// Indexed by the number of requests recorded since the last SetUp, so the first inner list answers
// the first batch of a split query.
std::vector<std::vector<Package>> g_plan;  // answers, one list per request in turn
std::vector<std::string> g_firstOids;      // the first OID's FDN of each request

void Fill(AsnSvrToOtherQryResp& rsp, const Package& p) {
  rsp.ulErrorCode = p.error;
  rsp.ulFrameTotal = p.frameTotal;
  // Empties the list first, so the package holds its own serials and nothing left from before.
  rsp.lstItem.Clear();
  for (int s : p.serials) rsp.lstItem.Append()->ulSerialNo = s;
}

AsnType* NewReq() { return new AsnOtherToSvrQryAlmEventReq(); }
AsnType* NewRsp() { return new AsnSvrToOtherQryResp(); }

// Answers one request with its planned packages. All but the last go out through SendAsnRsp; the
// last is left in rsp, the answer object the host passed in.
void OnQuery(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  const auto* q = static_cast<AsnOtherToSvrQryAlmEventReq*>(req);
  std::vector<Package> packages;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    // Taken before the push, so it is this request's own index: 0 for the first.
    const size_t n = g_requestSizes.size();
    g_requestSizes.push_back(q->lstTopoOID.Count());
    g_firstOids.push_back(q->lstTopoOID.Count() ? q->lstTopoOID.First()->resDN.str() : "");
    if (n < g_plan.size()) packages = g_plan[n];
  }
  // A request without a plan still gets one good, empty package with a total of 1, so the asking
  // side sees a complete answer.
  if (packages.empty()) packages.push_back({{}, 1, 0});
  // Written as i + 1 < size because size() - 1 would wrap around on an empty list. With three
  // packages it sends 0 and 1 and leaves 2 for rsp.
  for (size_t i = 0; i + 1 < packages.size(); ++i) {
    AsnSvrToOtherQryResp part;
    Fill(part, packages[i]);
    SendAsnRsp(part);
  }
  Fill(*static_cast<AsnSvrToOtherQryResp*>(rsp), packages.back());
}

// A static object, so the command is registered before main runs and well before the suite starts
// its task manager.
CRegisterAsnCmd_WhenLoadModule g_cmd(kCmd, &NewReq, &NewRsp, 1, nullptr, &OnQuery, false);

std::vector<int> Serials(const AsnSvrToOtherQryResp& rsp) {
  std::vector<int> out;
  for (const auto& item : rsp.lstItem) out.push_back(static_cast<int>(item.ulSerialNo.Value()));
  return out;
}

// The objects are numbered from 0, so a batch's first name tells where it was cut: Request(2001)
// ends with FIBER=2000.
AsnOtherToSvrQryAlmEventReq Request(size_t oids) {
  AsnOtherToSvrQryAlmEventReq req;
  req.strPara = "carried";
  for (size_t i = 0; i < oids; ++i) req.lstTopoOID.Append()->resDN = "FIBER=" + std::to_string(i);
  return req;
}

class AlarmQuery : public ::testing::Test {
 protected:
  // Runs once for the suite. The process environment must stand before the task manager is built
  // on it, and InitEnv reports success as 1 where TMInsertTaskMgr reports 0.
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitProcessEnv(56, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 2);
    ASSERT_EQ(1, mgr->InitEnv());
    ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));
  }
  // Clearing the recorded requests also restarts the index into the plan, so this must come before
  // Plan. A test that runs several cases calls it again for each one.
  void SetUp() override {
    std::lock_guard<std::mutex> l(g_mutex);
    g_requestSizes.clear();
    g_firstOids.clear();
    g_plan.clear();
  }
  static void Plan(std::vector<std::vector<Package>> plan) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_plan = std::move(plan);
  }
  static std::vector<size_t> Sizes() {
    std::lock_guard<std::mutex> l(g_mutex);
    return g_requestSizes;
  }
};

TEST_F(AlarmQuery, ThreePackagesAreMergedInArrivalOrder) {
  Plan({{{{1, 2}, 3, 0}, {{3}, 3, 0}, {{4, 5}, 3, 0}}});
  AsnSvrToOtherQryResp rsp;
  // A record that is there before the call must survive it and stay in front of the merged ones.
  rsp.lstItem.Append()->ulSerialNo = 99;  // kept
  EXPECT_EQ(0, QueryAlmFromAlmSvr(Request(3), kCmd, rsp));
  EXPECT_EQ((std::vector<int>{99, 1, 2, 3, 4, 5}), Serials(rsp));
  EXPECT_EQ(0, rsp.ulErrorCode.Value());
  EXPECT_EQ(std::vector<size_t>{3}, Sizes());
}

TEST_F(AlarmQuery, SplitAt2000TopologyObjects) {
  const std::pair<size_t, std::vector<size_t>> cases[] = {
      {0, {0}}, {2000, {2000}}, {2001, {2000, 1}}, {4001, {2000, 2000, 1}}};
  for (const auto& c : cases) {
    SetUp();
    // One record is planned per batch, so the record count equals the number of requests: 4001
    // objects give 2000, 2000 and 1, hence three records. A query without objects is still sent
    // once.
    Plan({{{{1}, 1, 0}}, {{{2}, 1, 0}}, {{{3}, 1, 0}}});
    AsnSvrToOtherQryResp rsp;
    EXPECT_EQ(0, QueryAlmFromAlmSvr(Request(c.first), kCmd, rsp)) << c.first;
    EXPECT_EQ(c.second, Sizes()) << c.first;
    EXPECT_EQ(c.second.size(), rsp.lstItem.Count()) << c.first;
  }
  std::lock_guard<std::mutex> l(g_mutex);
  // The third batch starts after 2000 + 2000 objects, at index 4000.
  EXPECT_EQ("FIBER=4000", g_firstOids.back()) << "batches keep the order of the objects";
}

TEST_F(AlarmQuery, AFailedPackageEndsTheExchange) {
  // The second package fails, so neither its record 3 nor record 4 of the package after it reaches
  // the result. The log shows the code in decimal: 0x777 is 1911.
  Plan({{{{1, 2}, 3, 0}, {{3}, 3, 0x777}, {{4}, 3, 0}}});
  AsnSvrToOtherQryResp rsp;
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(0x777, QueryAlmFromAlmSvr(Request(1), kCmd, rsp));
  EXPECT_EQ((std::vector<int>{1, 2}), Serials(rsp));
  EXPECT_EQ(0x777, rsp.ulErrorCode.Value());
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "wicket Get alarm return failed, result = 1911!"));
}

TEST_F(AlarmQuery, SplitQueryReturnsTheFirstBatchErrorAndKeepsGoodRecords) {
  // The first batch fails in its second package, yet the second batch is still sent. Record 2 is
  // dropped with its package, and the later success does not overwrite 0x55.
  Plan({{{{1}, 2, 0}, {{2}, 2, 0x55}}, {{{3}, 1, 0}}});
  AsnSvrToOtherQryResp rsp;
  EXPECT_EQ(0x55, QueryAlmFromAlmSvr(Request(2001), kCmd, rsp));
  EXPECT_EQ(0x55, rsp.ulErrorCode.Value());
  // The first batch's good package travels with the second batch.
  EXPECT_EQ((std::vector<int>{1, 3}), Serials(rsp));
}

TEST_F(AlarmQuery, NoServiceIsATransportFailure) {
  AsnSvrToOtherQryResp rsp;
  // Command code nobody serves in this process: the transport refuses it.
  const int rc = QueryAlmFromAlmSvr(Request(1), 0x7FFE, rsp);
  // The exact code is left open; it must be non-zero and the same in the return value and in the
  // response.
  EXPECT_NE(0, rc);
  EXPECT_EQ(rc, rsp.ulErrorCode.Value());
  EXPECT_EQ(0u, rsp.lstItem.Count());
}

}  // namespace
