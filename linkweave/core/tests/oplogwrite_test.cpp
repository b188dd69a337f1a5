// Operation-log writing of fibre operations into the audit records of a
// real security store (management-centre tables): long descriptions split
// into entries of 1023 characters with the same numbers, skipped and refused
// entries, the OPERATE_ON_NM prefix, the record-less batch writer cutting at
// comma-separated fields, and the fibre, jumper and attribute descriptions
// from the fibre cache. Entries written while serving a server process name
// the system (the platform's writer takes the caller), without a token error.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AsnFiberPortIp.h"
#include "CmdMSG.h"
#include "FiberCaller.h"
#include "FiberOperLog.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "PlinthOperLog.h"
#include "SDHDataManager.h"
#include "UtilTestDb.h"
#include "UtilTestLog.h"
#include "UtilTestSecurity.h"
#include "VUDOText.h"
#include "ZetoLogInfo.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint64_t kCmd = 11534914;
constexpr uint32_t kClient = 0x0A010203;  // 10.1.2.3

class OperLogWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_sec.Ok());
    m_sec.User("dora", m_user);
    // The fibre commands are logged (object type 201, sub-type 16).
    ASSERT_TRUE(lwtest::InstallCommandTables());
    FiberLangRes::Clear();
    FiberLangRes::SetResStr("FIBER_MODULE_NAME", "Fiber Management");
    FiberLangRes::SetResStr("FIBER_NAME_RES", "Fiber:");
    FiberLangRes::SetResStr("FIBER_JUMPERNAME_RES", "Jumpers:");
    FiberLangRes::SetResStr("OPERATE_ON_NM", "[NM] ");
    FiberLangRes::SetResStr("FIBER_LENGTH", "Length:");
    FiberLangRes::SetResStr("FIBER_WANE", "Wane:");
    FiberLangRes::SetResStr("FIBER_TYPE", "Medium:");
    FiberLangRes::SetResStr("RENAME_MEDIUM_G.655-TW+", "G.655 TW plus");
    FiberLangRes::SetResStr("RENAME_MEDIUM_TYPE_UNKNOWN", "Unknown Medium");
  }
  void TearDown() override {
    FiberLangRes::Clear();
    pSDHDataManager->LoadRecords({}, {});
  }
  std::vector<ZetoAuditRecord> Audit() {
    std::vector<ZetoAuditRecord> out;
    EXPECT_EQ(0, m_sec.Store().ReadAudit(100, out));
    return out;
  }

  utiltest::SecurityFixture m_sec;
  uint32_t m_user = 0;
};

TEST_F(OperLogWrite, LongDescriptionsAreSplitNeverCut) {
  std::string desc;
  for (int i = 0; i < 2500; ++i) desc += static_cast<char>('a' + i % 26);
  TEFiberLog log(desc);
  ASSERT_EQ(0, log.WriteOperationLog(kCmd, kClient, m_user, 0, 77, 3));
  const auto audit = Audit();
  ASSERT_EQ(3u, audit.size());
  std::vector<size_t> sizes;
  std::string joined;
  for (const ZetoAuditRecord& a : audit) {
    sizes.push_back(a.detail.size());
    joined += a.detail;
    EXPECT_EQ("dora", a.userName);
    EXPECT_EQ("10.1.2.3", a.clientIp);
    EXPECT_EQ("Create jumper", a.cmdName);
    EXPECT_EQ("Fiber Management", a.operateObject);
    EXPECT_EQ(0, a.errCode);
  }
  EXPECT_EQ((std::vector<size_t>{1023, 1023, 454}), sizes);
  EXPECT_EQ(desc, joined);

  // Exactly 1023 characters: one entry; 1024: two.
  for (auto [length, entries] : std::vector<std::pair<size_t, size_t>>{{1023, 1}, {1024, 2}}) {
    const size_t before = Audit().size();
    TEFiberLog l(std::string(length, 'x'));
    ASSERT_EQ(0, l.WriteOperationLog(kCmd, kClient, m_user, 0, 0, 3));
    EXPECT_EQ(before + entries, Audit().size()) << length;
  }
}

TEST_F(OperLogWrite, SkippedRefusedAndPrefixed) {
  TEFiberLog log("obj");
  EXPECT_EQ(1, log.WriteOperationLog(kCmd, kClient, 0, 0, 0, 3));  // a client without user: skipped
  EXPECT_EQ(-2, log.WriteOperationLog(0, kClient, m_user, 0, 0, 3));
  EXPECT_TRUE(Audit().empty());
  // kind 1: the description carries the OPERATE_ON_NM text, and keeps it.
  ASSERT_EQ(0, log.WriteOperationLog(kCmd, kClient, m_user, 0x42008133, 0, 1));
  EXPECT_EQ("[NM] obj", log.m_strObjName);
  const auto audit = Audit();
  ASSERT_EQ(1u, audit.size());
  EXPECT_NE(std::string::npos, audit[0].detail.find("[NM] obj"));
  EXPECT_EQ(0x42008133, static_cast<uint32_t>(audit[0].errCode));
}

TEST_F(OperLogWrite, BatchWriterCutsAtCommaFields) {
  std::string desc;
  for (int i = 0; desc.size() < 2200; ++i) desc += "field" + std::to_string(i) + ",";
  EXPECT_EQ(-2, TEFiberBatchLog::addOperationLog("o", desc, 0, kClient, m_user, 0, 0, 3));
  EXPECT_EQ(0, TEFiberBatchLog::addOperationLog("o", desc, kCmd, 0, 0, 0, 0, 3));  // nobody: nothing written
  EXPECT_TRUE(Audit().empty());
  ASSERT_EQ(0, TEFiberBatchLog::addOperationLog("o", desc, kCmd, kClient, m_user, 0x42008121, 0, 1));
  auto audit = Audit();
  ASSERT_EQ(3u, audit.size());
  std::string joined;
  for (size_t i = 0; i < audit.size(); ++i) {
    EXPECT_EQ("[NM] o", audit[i].operateObject);
    // detail = error text, "\n", the piece
    const std::string piece = audit[i].detail.substr(audit[i].detail.rfind('\n') + 1);
    EXPECT_LT(piece.size(), 1024u);
    if (i + 1 < audit.size()) {
      EXPECT_EQ(',', piece.back()) << i;
    }
    joined += piece;
  }
  EXPECT_EQ(desc, joined);
  // A first field longer than the limit is written in pieces of 1023.
  const size_t before = Audit().size();
  ASSERT_EQ(0, TEFiberBatchLog::addOperationLog("o", std::string(1500, 'z'), kCmd, kClient, m_user, 0, 0, 3));
  audit = Audit();
  ASSERT_EQ(before + 2, audit.size());
  EXPECT_EQ(1023u, audit[before].detail.size());
  EXPECT_EQ(477u, audit[before + 1].detail.size());
  // A command the operation log does not know: the first write fails, its
  // code is answered and traced once, and nothing further is written.
  const size_t mark = utiltest::Mark();
  EXPECT_NE(0, TEFiberBatchLog::addOperationLog("o", desc, 999999, kClient, m_user, 0, 0, 3));
  EXPECT_EQ(before + 2, Audit().size());
  EXPECT_EQ(1, utiltest::Count(utiltest::Since(mark), "TEFiberBatchLog::addOperationLog write operation log failed:"));
}

// A fibre created for a server process (a request made in this process,
// without a user token): the platform's writer keeps the user and client the
// entry names (the user look-up of the empty token costs a line), so an
// entry naming no user is a system-log record and one naming a user is that
// user's.
TEST_F(OperLogWrite, EntriesForAServerProcessKeepTheirUser) {
  const std::string tokenError = "get userid from token error";
  CmdMSG* request = ZetoMakeCmdMsg("", 0);
  request->m_ulCmdCode = kCmd;
  m_sec.SetCurrent(request);
  const lwcaller::Caller caller = lwcaller::Of(nullptr);
  ASSERT_EQ(lwcaller::CallerKind::kServer, caller.kind);
  ASSERT_EQ(0u, lwcaller::UserOf(caller));

  // The platform's writer on its own keeps the user and client the module
  // filled in.
  size_t mark = utiltest::Mark();
  ZetoLogInfo direct;
  direct.m_iCmdID = static_cast<int32_t>(kCmd);
  direct.m_ucObjTypeID = 201;
  direct.m_iObjSubTypeID = 16;
  direct.m_uiUserID = m_user;
  direct.m_uiClientIP = kClient;
  direct.SetOperateDesc("platform");
  EXPECT_EQ(1u, Plinth::WriteOperationLog(&direct, 0));
  EXPECT_EQ(m_user, direct.m_uiUserID);
  EXPECT_EQ(kClient, direct.m_uiClientIP);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), tokenError));

  std::vector<ZetoSysLogRecord> before;
  ASSERT_EQ(0, m_sec.Store().ReadSysLog(100, before));
  // As the creation writes it: the request's message and the caller's user
  // (none); then entries that name a user.
  TEFiberLog created("ring-3");
  EXPECT_EQ(0, created.WriteOperationLog(request, lwcaller::UserOf(caller), 0, 0));
  TEFiberLog named("ring-4");
  EXPECT_EQ(0, named.WriteOperationLog(kCmd, kClient, m_user, 0, 0, 3));
  EXPECT_EQ(0, TEFiberBatchLog::addOperationLog("o", "ring-5", kCmd, kClient, m_user, 0, 0, 3));
  m_sec.SetCurrent(nullptr);

  std::vector<ZetoSysLogRecord> after;
  ASSERT_EQ(0, m_sec.Store().ReadSysLog(100, after));
  ASSERT_EQ(before.size() + 1, after.size());
  EXPECT_NE(std::string::npos, after.back().description.find("ring-3")) << after.back().description;
  EXPECT_EQ("Create jumper", after.back().cmdName);
  const auto audit = Audit();
  ASSERT_EQ(3u, audit.size());
  const char* const details[] = {"platform", "ring-4", "ring-5"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(std::string::npos, audit[i].detail.find(details[i])) << audit[i].detail;
    EXPECT_EQ("dora", audit[i].userName);
    EXPECT_EQ("10.1.2.3", audit[i].clientIp);
  }
}

TEST_F(OperLogWrite, DescriptionsFromTheCache) {
  TELinkweave f;
  f.m_iFiberID = 5;
  f.m_strName = "F5";
  f.m_dLength = 12.5;
  f.m_fWane = 0.25f;
  f.m_ucMediumType = 13;  // G.655-TW+
  f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, 1));
  f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, 1));
  f.m_lstJumperID = {12, 10, 11};
  TELinkweave bare = f;
  bare.m_iFiberID = 6;
  bare.m_ucMediumType = 99;  // names no medium
  bare.m_strName = "F6";
  bare.m_lstJumperID.clear();
  TELinkweave gap = bare;
  gap.m_iFiberID = 7;
  gap.m_strName = "F7";
  gap.m_lstJumperID = {14, 98};  // 98 is not cached
  std::vector<TEJumper> jumpers;
  for (auto [id, fiberID] : std::vector<std::pair<int, int>>{{10, 5}, {11, 5}, {12, 5}, {13, 6}, {14, 7}}) {
    TEJumper j;
    j.m_iJumperID = id;
    j.m_iFiberID = fiberID;
    j.m_strName = "J" + std::to_string(id);
    jumpers.push_back(j);
  }
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({f, bare, gap}, jumpers));
  FiberLangRes::SetResStr("FIBER_SRC_RES", "Src:");
  FiberLangRes::SetResStr("FIBER_SNK_RES", "Snk:");

  // The jumpers of the fibre's jumper-id list, by the ids, in the fibre's order.
  EXPECT_EQ("Fiber:F5, Jumpers:J12, J11", TEFiberLog(5, std::list<int>{11, 12, 99}).m_strObjName);
  // A fibre with an empty jumper-id list: no names, nothing removed after the
  // jumper word, also where the jumper index holds jumpers of the fibre.
  EXPECT_EQ("Fiber:F6, Jumpers:", TEFiberLog(6, std::list<int>{10, 13}).m_strObjName);
  // A jumper of the list that is not cached: the text stays as it is.
  EXPECT_EQ("Fiber:F7, Jumpers:", TEFiberLog(7, std::list<int>{14}).m_strObjName);
  TEFiberLog missing(99, std::list<int>{1});
  EXPECT_EQ("", missing.m_strObjName);
  EXPECT_EQ("", missing.m_strModuleName);
  // A fibre that is not cached is named by the fallback name.
  EXPECT_EQ("Fiber:old name", TEFiberLog(99, std::string("old name")).m_strObjName);
  // Id 0: the cache answers it with an empty record, which is described.
  TEFiberLog none(0, std::string("old name"));
  EXPECT_EQ("Fiber:, Src:[], Snk:[]", none.m_strObjName);
  EXPECT_EQ("Fiber Management", none.m_strModuleName);
  TEFiberLog noneJumpers(0, std::list<int>{10});
  EXPECT_EQ("Fiber:, Jumpers:", noneJumpers.m_strObjName);
  EXPECT_EQ("Fiber Management", noneJumpers.m_strModuleName);
  EXPECT_EQ("old  ->  new", TEFiberLog(std::string("old"), std::string("new")).m_strObjName);

  struct Case {
    std::list<int> flags;
    std::string appended;
  };
  for (const Case& c : std::vector<Case>{
           {{0, 1, 0}, "\nLength:    12.500"},
           {{1}, "\nWane:      0.25"},
           {{1, 1}, "\nWane:      0.25\nLength:    12.500"},
           {{}, ""},
           {{0, 0, 1}, "\nMedium:G.655 TW plus"},
           {{1, 0, 1}, "\nWane:      0.25\nMedium:G.655 TW plus"},
       }) {
    TEFiberLog log("x");
    ASSERT_EQ(0, AddObjectLog(c.flags, 5, log));
    EXPECT_EQ("x" + c.appended, log.m_strObjName);
  }
  TEFiberLog unknown("x");
  ASSERT_EQ(0, AddObjectLog({0, 0, 1}, 6, unknown));
  EXPECT_EQ("x\nMedium:Unknown Medium", unknown.m_strObjName);
  TEFiberLog log("x");
  EXPECT_NE(0, AddObjectLog({1}, 99, log));
  EXPECT_EQ("x", log.m_strObjName);
}

TEST_F(OperLogWrite, ReleaseRecordsDeleteLogsAndUuids) {
  FiberLangRes::SetResStr("SUCEED_RELEASE_IPLIST", "Released:");
  FiberLangRes::SetResStr("FAILED_RELEASE_IPLIST", "Kept:");
  asnfiber::AsnReleasePreAllotIpReq req;
  for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
    uint32_t v = 0;
    ASSERT_TRUE(VUDO_util::TEStr2Ip(ip, v));
    req.olstPortIp.Append()->portIp = static_cast<long>(v);
  }
  struct Case {
    std::list<std::string> notReleased;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "Released:10.0.0.1,10.0.0.2,10.0.0.3\n"},
           {{"10.0.0.2", "10.0.0"}, "Released:10.0.0.1,10.0.0.3\nKept:10.0.0.2"},
           {{"10.0.0.1", "10.0.0.2", "10.0.0.3"}, "Kept:10.0.0.1,10.0.0.2,10.0.0.3"},
       })
    EXPECT_EQ(c.want, TEFiberLog(req, c.notReleased).m_strObjName);

  // One entry per fibre with its own result; a cancelled deletion says so.
  TELinkweave a, b;
  a.m_strName = "A";
  b.m_strName = "B";
  WriteDeleteFiberLog({{a, TESingleReturn(0)}, {b, TESingleReturn(0x42008133)}}, kCmd, 3, kClient, m_user, true);
  const auto audit = Audit();
  ASSERT_EQ(2u, audit.size());
  EXPECT_EQ("Cancel DeleteFiber:A", audit[0].detail);
  EXPECT_EQ(0x42008133, static_cast<uint32_t>(audit[1].errCode));
  EXPECT_NE(std::string::npos, audit[1].detail.find("Cancel DeleteFiber:B"));

  const std::string u1 = GenerateUUID(), u2 = GenerateUUID();
  ASSERT_EQ(36u, u1.size()) << u1;
  EXPECT_EQ('1', u1[14]) << u1;  // time based
  EXPECT_NE(u1, u2);
}

// Entries written at the same time by several threads all land (SQLite's
// writers wait for each other in the database layer), and a write that waits
// for the database does not hold up the other threads' writes: on
// PostgreSQL, with the audit table locked against writers by another
// session, every writer's statement is waiting there at once.
class OperLogWriteTogether : public ::testing::TestWithParam<std::string> {};

TEST_P(OperLogWriteTogether, WritersDoNotQueueBehindEachOther) {
  UTILTEST_USE_BACKEND(GetParam(), entry);
  utiltest::SecurityFixture sec(entry);
  ASSERT_TRUE(sec.Ok());
  uint32_t user = 0;
  sec.User("olga", user);
  ASSERT_TRUE(lwtest::InstallCommandTables());
  constexpr int kThreads = 4, kEach = 10;
  const bool pg = GetParam() == "postgresql";

  dao::CSqlSession holder("MCDB");
  if (pg) {
    ASSERT_TRUE(holder.BeginTransaction().IsOK());
    dao::CExecResult none;
    ASSERT_TRUE(holder
                    .ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "lock table MCDB..tbl_AuditLog in share mode",
                                          dao::no_param, none)
                    .IsOK());
  }
  std::atomic<int> failed{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        TEFiberLog log("w" + std::to_string(t) + "-" + std::to_string(i));
        if (log.WriteOperationLog(kCmd, kClient, user, 0, 0, 3) != 0) ++failed;
      }
    });
  if (pg) {
    EXPECT_TRUE(lwtest::WaitForLockWaiters(holder, kThreads)) << "the writers waited for each other";
    EXPECT_TRUE(holder.Commit().IsOK());
  }
  for (std::thread& w : writers) w.join();
  EXPECT_EQ(0, failed.load());
  std::vector<ZetoAuditRecord> audit;
  ASSERT_EQ(0, sec.Store().ReadAudit(100, audit));
  EXPECT_EQ(static_cast<size_t>(kThreads * kEach), audit.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, OperLogWriteTogether, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
