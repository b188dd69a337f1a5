// Deleting fibres: the delete commands 11534910 and 11535413 sent to this
// process with the tokens of users of a real security store, fibres in
// "tFiber" and in the cache (both back ends): batches of 100 with progress
// 20/46/72/98/100 and notices per package of 20, cancellation after the
// first batch, static fibres, unknown ids, operate-on 2, an unmanaged NE, a
// fibre a virtual fibre still uses (kept unless forced, then both go).
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "CmdInfoUtil.h"
#include "FiberDBAccess.h"
#include "FiberDelete.h"
#include "FiberProgressIF.h"
#include "FiberQif.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "NSUN_INVCOREMgr.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TEEventMgr.h"
#include "TENetNotifyMgr.h"
#include "TNSDHDataMgrIF.h"
#include "TestDatabase.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "asnglobal.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr unsigned long kDelete = 11534910, kForced = 11535413;
constexpr unsigned long kNeA = 0x300001, kNeB = 0x300002;

std::mutex g_mutex;
std::vector<int> g_percents;
// Each test's commands run under a mission of their own: reports of an
// earlier test's commands that arrive late are not counted.
int g_mission = 50;

int OnReport(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  VUDO_util::ProgressReport r;
  if (VUDO_util::DecodeProgressReport(msg->Body(), msg->BodyLen(), r)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (r.missionNo == g_mission) g_percents.push_back(r.percent);
  }
  return -1;
}

// Records the ids of deleted-fibre notices; cancels the command's mission at
// the first one when asked.
class Deleted : public TENetNotifyListener {
 public:
  void AcceptNotify(unsigned int id, const std::list<int>& items) override {
    if (id != 13) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    ids.insert(ids.end(), items.begin(), items.end());
    ++notices;
    VUDO_util::TETaskContext* context = VUDO_util::GetTaskContext();
    contextUsers.insert(context != nullptr ? context->GetUserID() : 0xFFFFFFFFu);
    if (cancelAtFirst) {
      cancelAtFirst = false;
      VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext();
      VUDO_util::ClientMissionID mission;
      if (ctx != nullptr && VUDO_util::ProgressMgr::Instance()->GetMission(ctx->GetTask(), mission))
        VUDO_util::ProgressMgr::Instance()->CancelMission(mission);
    }
  }
  std::vector<int> ids;
  int notices = 0;
  bool cancelAtFirst = false;
  // The user ids of the task contexts the notices were sent in (the client
  // notice names that user).
  std::set<unsigned int> contextUsers;
};

// The sizes of the deleted-fibre change events (one per package).
class Packages : public TEEventHandler {
 public:
  int ReceiveEvent(unsigned long, unsigned long, TEEventParam* param) override {
    auto* p = dynamic_cast<NSUN_INVCOREMgr::TNFiberChangeEventParam*>(param);
    if (p == nullptr || p->m_uiChangeKind != 2) return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    sizes.push_back(static_cast<int>(p->m_setFiberID.size()));
    return 0;
  }
  std::vector<int> Wait(size_t n) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (sizes.size() >= n) return sizes;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return sizes;
  }
  std::vector<int> sizes;
};

uint32_t Call(unsigned long code, const AsnType& req, const std::string& token, AsnErrInfoReturn& rsp) {
  return lwtest::Call(code, req, token, rsp, 60);
}

long Result(const AsnErrInfoReturn& r) { return r.result.get() != nullptr ? r.result.get()->Value() : -1; }

std::vector<std::string> Entries(const AsnErrInfoReturn& r) {
  std::vector<std::string> out;
  for (const AsnErrInfo& e : r.errList) {
    char code[16];
    std::snprintf(code, sizeof code, "%llx", static_cast<unsigned long long>(e.errCode.Value()));
    out.push_back(e.strObjName.str() + ":" + code);
  }
  return out;
}

class Deletion : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    lwtest::StartProcess();
    auto* b = lwtest::UseBackend(GetParam());
    if (b == nullptr) return;
    static bool progress = [] {
      if (VUDO_util::InitProgressTask(246) != 0) return false;
      ZetoAppMgr* app = ZetoAppMgr::Instance();
      auto* reports = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 6, 1);
      if (reports->InitEnv() == 0) return false;
      app->TMInsertTaskMgr(reports, false);
      ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 6, nullptr, &OnReport);
      return true;
    }();
    ASSERT_TRUE(progress);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(b->DeployFile()));
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyFibreTable());
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ASSERT_TRUE(lwtest::InstallCommandTables());
    m_ann = User("dann-" + GetParam(), {kNeA, kNeB});
    m_cid = User("dcid-" + GetParam(), {kNeA});  // not the sink NE
    ASSERT_NE(nullptr, TENetNotifyMgr::Instance());
    TENetNotifyMgr::Instance()->RegisterListener(13, &m_deleted);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_percents.clear();
    ++g_mission;
  }
  void TearDown() override {
    if (TENetNotifyMgr::Instance() != nullptr) TENetNotifyMgr::Instance()->UnRegisterListener(&m_deleted);
    pSDHDataManager->LoadRecords({}, {});
    ZetoKeyStore::Instance().SetPath("");
  }

  std::string User(const std::string& name, const std::vector<uint32_t>& nes) {
    return lwtest::UserToken(ZetoGetSecStore(), name, {lwtest::kFibreRight}, nes);
  }
  long Rows() {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    EXPECT_TRUE(
        s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "select count(*) from InventoryDB..tFiber", dao::no_param, r)
            .IsOK());
    return r.FetchNextRow() ? std::stol(r.GetValue(0).AsText()) : -1;
  }
  static TELinkweave Fiber(int id, int port, unsigned short type = ns_utilmib::FIBER_TYPE_FIBER) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "F" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    f.m_strDN = f.m_strUniqueID;
    f.m_usType = type;
    f.SetSrcPort(TNCPPortIndex(0, kNeA, -1, 1, -1, port));
    f.SetSnkPort(TNCPPortIndex(0, kNeB, -1, 1, -1, port));
    return f;
  }
  // Rows and cache of the fibres.
  void Store(const std::vector<TELinkweave>& fibers) {
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(std::list<TELinkweave>(fibers.begin(), fibers.end())));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));
  }
  static asnfiber::AsnDeleteFiberReq Req(const std::vector<int>& ids, int operateOn = 1) {
    asnfiber::AsnDeleteFiberReq req;
    req.userID = 999;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      req.missionID = g_mission;
    }
    req.operateOn = operateOn;
    for (int id : ids) *req.fiberIdList.Append() = id;
    return req;
  }
  // The percentages reported, once `n` of them have arrived (one-way reports
  // may come after the answer).
  std::vector<int> Percents(size_t n) {
    tolva_test::WaitFor(
        [&] {
          std::lock_guard<std::mutex> lock(g_mutex);
          return g_percents.size() >= n;
        },
        20000, 10);
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_percents;
  }

  // Stores fibres 1 to n (fibre i on port i); their ids.
  std::vector<int> StoreNumbered(int n) {
    std::vector<TELinkweave> fibers;
    std::vector<int> ids;
    for (int i = 1; i <= n; ++i) {
      fibers.push_back(Fiber(i, i));
      ids.push_back(i);
    }
    Store(fibers);
    return ids;
  }

  tolva_test::TempDir m_dir;
  std::string m_ann, m_cid;
  Deleted m_deleted;
};

TEST_P(Deletion, BatchesPackagesProgressAndNotices) {
  const std::vector<int> ids = StoreNumbered(250);
  ASSERT_EQ(250, Rows());
  Packages packages;
  TEEventMgr::Instance()->SubscibeEvent(&packages, 0x1204, 8, 0);
  AsnErrInfoReturn rsp;
  ASSERT_EQ(0u, Call(kDelete, Req(ids), m_ann, rsp));
  // Packages of 20: 5 + 5 + 3 per batch of 100, 100 and 50.
  std::vector<int> expected(12, 20);
  expected.push_back(10);
  EXPECT_EQ(expected, packages.Wait(13));
  TEEventMgr::Instance()->UnSubscibeEvent(&packages, 0);
  EXPECT_EQ(0, Result(rsp));
  EXPECT_TRUE(Entries(rsp).empty());
  // Each package moves the batch's window on (20-46, 46-72, 72-98), each
  // batch ends at its window's end, the command at 100.
  EXPECT_EQ((std::vector<int>{20, 25, 30, 35, 40, 46, 46, 51, 56, 61, 66, 72, 72, 80, 89, 98, 98, 100}), Percents(18));
  EXPECT_EQ(0, Rows());
  EXPECT_EQ(0u, pSDHDataManager->GetFiberCount());
  std::vector<int> notified = m_deleted.ids;
  std::sort(notified.begin(), notified.end());
  EXPECT_EQ(ids, notified);
  EXPECT_EQ(250, m_deleted.notices);  // one per fibre
  // The command's context carries its mission, no user.
  EXPECT_EQ((std::set<unsigned int>{0}), m_deleted.contextUsers);
}

TEST_P(Deletion, CancelAfterTheFirstBatchKeepsTheRest) {
  const std::vector<int> ids = StoreNumbered(250);
  m_deleted.cancelAtFirst = true;
  AsnErrInfoReturn rsp;
  ASSERT_EQ(0u, Call(kDelete, Req(ids), m_ann, rsp));
  EXPECT_EQ(0, Result(rsp));
  EXPECT_EQ((std::vector<int>{20, 25, 30, 35, 40, 46, 46}), Percents(7));  // the first batch only, no 100
  EXPECT_EQ(150, Rows());
  EXPECT_EQ(150u, pSDHDataManager->GetFiberCount());
}

TEST_P(Deletion, GuardsAndEdgeCases) {
  Store({Fiber(1, 1), Fiber(2, 2), Fiber(3, 3, ns_utilmib::FIBER_TYPE_STATIC)});
  struct Case {
    const char* what;
    std::vector<int> ids;
    int operateOn;
    std::string token;
    long result;
    std::vector<std::string> entries;
    long rows;
  };
  for (const Case& c : std::vector<Case>{
           {"unknown ids", {77, 78}, 1, m_ann, 0, {}, 3},
           {"operate-on 2 deletes nothing", {1, 2}, 2, m_ann, 0, {}, 3},
           {"sink NE not managed", {1}, 1, m_cid, 0x42005079, {}, 3},
           {"only a static fibre", {3}, 1, m_ann, 0x42008120, {"RENAME_STATIC_FIBER:420050ba"}, 3},
           {"static and normal", {3, 1}, 1, m_ann, 0x42008121, {"RENAME_STATIC_FIBER:420050ba"}, 2},
       }) {
    AsnErrInfoReturn rsp;
    ASSERT_EQ(0u, Call(kDelete, Req(c.ids, c.operateOn), c.token, rsp)) << c.what;
    EXPECT_EQ(c.result, Result(rsp)) << c.what;
    std::vector<std::string> entries = Entries(rsp);
    // The static-fibre text comes from the language table when it has one.
    for (std::string& e : entries)
      if (e.find(":420050ba") != std::string::npos) e = "RENAME_STATIC_FIBER:420050ba";
    EXPECT_EQ(c.entries, entries) << c.what;
    EXPECT_EQ(c.rows, Rows()) << c.what;
  }
  // Nobody (a token that does not verify) is not served: no answer fields,
  // nothing deleted.
  AsnErrInfoReturn none;
  ASSERT_EQ(0u, Call(kDelete, Req({2}), "not-a-token", none));
  EXPECT_EQ(-1, Result(none));
  EXPECT_EQ(0u, none.errList.Count());
  EXPECT_EQ(2, Rows());
  // A server process's request (no token) names no user: nothing deleted,
  // no answer fields; the forced command has made its result 0 before.
  AsnErrInfoReturn server;
  ASSERT_EQ(0u, Call(kDelete, Req({2}), "", server));
  EXPECT_EQ(-1, Result(server));
  AsnErrInfoReturn forcedByServer;
  ASSERT_EQ(0u, Call(kForced, Req({2}), "", forcedByServer));
  EXPECT_EQ(0, Result(forcedByServer));
  EXPECT_EQ(0u, forcedByServer.errList.Count());
  EXPECT_EQ(2, Rows());
}

// The progress interface of the package steps, recording what is sent.
class RecordedProgress : public VUDO_util::fibre::TNProgressIF {
 public:
  void Register(long, ZetoGnlTask*) override {}
  void UnRegister(ZetoGnlTask*) override {}
  bool IsAbort() override { return false; }
  void SendProgress(int percent, const char*) override { sent.push_back(percent); }
  bool SendProgressWithAbort(int percent, const char*) override {
    sent.push_back(percent);
    return false;
  }
  void SetProgressScale(int) override {}
  void RestoreProgressScale() override {}
  void SetProgressSection(int, int) override {}
  void SendSectionStep(const char*) override {}
  void SendStep(int, const char*) override {}
  int GetMissionID() override { return 0; }
  int GetCurProgress() override { return 0; }
  std::vector<int> sent;
};

TEST_P(Deletion, PackagesOfTwentyReportTheirShareOfTheRange) {
  struct Case {
    int fibres, from, to;
    std::vector<int> sent;
  };
  const std::vector<Case> cases = {
      {45, 10, 40, {20, 30, 40}},  // three packages
      {20, 10, 40, {40}},          // one package: the end
      {21, 0, 100, {50, 100}},     // 20 and 1
      {30, 40, 40, {}},            // an empty range reports nothing
  };
  VUDO_util::fibre::TNProgressIF* const before = VUDO_util::fibre::TNProgressIF::Instance();
  for (const Case& c : cases) {
    const std::vector<int> ids = StoreNumbered(c.fibres);
    std::list<TELinkweave> fibres;
    ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(ids, fibres));
    RecordedProgress progress;
    VUDO_util::fibre::TNProgressIF::m_pInstance = &progress;
    FiberDeletePairList pairs;
    const TESingleReturn r = DeleteFibersByPackage(fibres, 1, false, "", pairs, {c.from, c.to});
    VUDO_util::fibre::TNProgressIF::m_pInstance = before;
    EXPECT_EQ(0u, r.m_ulResult) << c.fibres;
    EXPECT_EQ(c.sent, progress.sent) << c.fibres;
    EXPECT_EQ(static_cast<size_t>(c.fibres), pairs.size());
    EXPECT_EQ(0, Rows()) << c.fibres;
  }
}

TEST_P(Deletion, VirtualFibreKeepsItsPortFibreUnlessForced) {
  // Fibre 1 and virtual fibre 2 share the source port.
  TELinkweave vf = Fiber(2, 1, ns_utilmib::FIBER_TYPE_VIRTUAL);
  vf.SetSnkPort(TNCPPortIndex(0, kNeA, -1, 2, -1, 9));
  Store({Fiber(1, 1), vf});
  AsnErrInfoReturn kept;
  ASSERT_EQ(0u, Call(kDelete, Req({1}), m_ann, kept));
  EXPECT_EQ(0x42008120, Result(kept));
  EXPECT_EQ((std::vector<std::string>{"F1:4200502c"}), Entries(kept));
  EXPECT_EQ(2, Rows());
  AsnErrInfoReturn forced;
  ASSERT_EQ(0u, Call(kForced, Req({1}), m_ann, forced));
  EXPECT_EQ(0, Result(forced));
  EXPECT_TRUE(Entries(forced).empty());
  EXPECT_EQ(0, Rows());
  std::vector<int> notified = m_deleted.ids;
  std::sort(notified.begin(), notified.end());
  EXPECT_EQ((std::vector<int>{1, 2}), notified);
}

// The plain routine of the event reactions: rows, cache and notices.
TEST_P(Deletion, DeleteFiberImplNotifies) {
  Store({Fiber(1, 1), Fiber(2, 2)});
  EXPECT_EQ(0, DeleteFiberImpl({}));
  EXPECT_EQ(0, DeleteFiberImpl({Fiber(1, 1)}));
  EXPECT_EQ(1, Rows());
  EXPECT_EQ((std::vector<int>{1}), m_deleted.ids);
}

INSTANTIATE_TEST_SUITE_P(Backends, Deletion, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
