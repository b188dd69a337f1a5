#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SecTestEnv.h"
#include "ZETOCheckAccess.h"
#include "ZETOSysLog.h"
#include "ZETOaudit.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoSecErrors.h"
#include "ZetoSecurityToken.h"

class AccessTest : public SecBackendTest {
 protected:
  void SetUp() override {
    SecTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    alice = AddUser("alice");
    bob = AddUser("bob");
    for (const ZetoRight& r : std::vector<ZetoRight>{{201, 5, 0, 100}, {201, 5, 7, 102}, {201, 6, -1, 101}})
      ASSERT_EQ(0, Store().AddRight(alice, r));
    ASSERT_EQ(0, Store().AddRight(bob, {-1, -1, -1, 900}));
    for (uint32_t ne : {30u, 10u, 20u}) ASSERT_EQ(0, Store().AddDevice(alice, ne));
  }
  uint32_t alice = 0, bob = 0;
};

TEST_P(AccessTest, GrantsExactlyTheStoredRights) {
  struct Case {
    ZetoRight asked;
    int alice, bob;
  };
  const std::vector<Case> cases = {
      {{201, 5, 0, 100}, 1, 0},                                                      // held as stored
      {{201, 5, 1, 100}, 0, 0},                                                      // other object
      {{201, 5, 0, 101}, 0, 0},                                                      // other command
      {{201, 4, 0, 100}, 0, 0},                                                      // other subtype
      {{202, 5, 0, 100}, 0, 0},                                                      // other type
      {{201, 5, 7, 102}, 1, 0},                                                      // one object only
      {{201, 5, 8, 102}, 0, 0},  {{201, 6, 0, 101}, 1, 0},                           // any object of subtype 6
      {{201, 6, 99, 101}, 1, 0}, {{201, 7, 99, 101}, 0, 0}, {{3, 4, 5, 900}, 0, 1},  // command 900 on anything
  };
  std::vector<ZetoRight> asked;
  for (const Case& c : cases) asked.push_back(c.asked);
  for (uint32_t user : {alice, bob}) {
    std::vector<int> results;
    ASSERT_EQ(0, ZETOCheckAccess::checkAccess("", static_cast<long>(user), asked, results));
    ASSERT_EQ(cases.size(), results.size());
    for (size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(user == alice ? cases[i].alice : cases[i].bob, results[i]) << "user " << user << " case " << i;
  }
  // The same through a token.
  std::string token;
  ASSERT_EQ(0, ZETOsm::IssueToken(alice, "10.0.0.1", 600, token));
  std::vector<int> results;
  ASSERT_EQ(0, ZETOCheckAccess::checkAccess(token, 0, asked, results));
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].alice, results[i]) << i;
  ASSERT_EQ(0, ZETOCheckAccess::checkAccess(token, static_cast<long>(alice), asked, results));

  // A right taken away is refused from then on.
  ASSERT_EQ(0, Store().RemoveRight(alice, {201, 5, 0, 100}));
  ASSERT_EQ(0, ZETOCheckAccess::checkAccess(token, 0, {{201, 5, 0, 100}}, results));
  EXPECT_EQ(std::vector<int>{0}, results);
}

TEST_P(AccessTest, RefusesUnknownUsersAndMismatchedCallers) {
  const std::vector<ZetoRight> asked = {{201, 5, 0, 100}, {3, 4, 5, 900}};
  std::vector<int> results;
  EXPECT_EQ(ZETO_SEC_ERR_USER_UNKNOWN, ZETOCheckAccess::checkAccess("", 999, asked, results));
  EXPECT_EQ(std::vector<int>({0, 0}), results);
  EXPECT_EQ(ZETO_SEC_ERR_PARAM, ZETOCheckAccess::checkAccess("", 0, asked, results));
  EXPECT_EQ(ZETO_SEC_ERR_PARAM, ZETOCheckAccess::checkAccess("", -5, asked, results));

  std::string ghost, token;
  ASSERT_EQ(0, ZETOsm::IssueToken(999, "10.0.0.1", 600, ghost));
  EXPECT_EQ(ZETO_SEC_ERR_USER_UNKNOWN, ZETOCheckAccess::checkAccess(ghost, 0, asked, results));
  ASSERT_EQ(0, ZETOsm::IssueToken(alice, "10.0.0.1", 600, token));
  EXPECT_EQ(ZETO_SEC_ERR_TOKEN_USER, ZETOCheckAccess::checkAccess(token, static_cast<long>(bob), asked, results));
  EXPECT_EQ(std::vector<int>({0, 0}), results);

  ASSERT_EQ(0, Store().SetUserEnabled(alice, false));
  EXPECT_EQ(ZETO_SEC_ERR_USER_UNKNOWN, ZETOCheckAccess::checkAccess(token, 0, asked, results));
  // No rights asked: only the user is checked.
  EXPECT_EQ(0, ZETOCheckAccess::checkAccess("", static_cast<long>(bob), {}, results));
  EXPECT_TRUE(results.empty());
}

// A request's reads of its caller: within a scope a thread reads a user once
// (by id or name), its own changes through the store are seen at once, and
// nothing read outlives the scope.
TEST_P(AccessTest, AThreadReadsAUserOnceWithinItsScope) {
  ZetoSecUser u;
  auto elsewhere = [&](bool enabled) {
    // Another thread stands for another writer: what this thread read stays.
    std::thread t([&] { ASSERT_EQ(0, Store().SetUserEnabled(alice, enabled)); });
    t.join();
  };
  {
    ZetoSecUserReads outer;
    ASSERT_EQ(0, Store().GetUser(alice, u));
    EXPECT_TRUE(u.enabled);
    elsewhere(false);
    {
      ZetoSecUserReads inner;
      ASSERT_EQ(0, Store().GetUser(alice, u));
      EXPECT_TRUE(u.enabled);
    }
    ASSERT_EQ(0, Store().FindUser("alice", u));
    EXPECT_EQ(alice, u.userId);
    EXPECT_TRUE(u.enabled);
    // A change of a user by this thread forgets what it read.
    ASSERT_EQ(0, Store().SetUserEnabled(bob, true));
    ASSERT_EQ(0, Store().GetUser(alice, u));
    EXPECT_FALSE(u.enabled);
    elsewhere(true);
    ASSERT_EQ(0, Store().FindUser("alice", u));
    EXPECT_FALSE(u.enabled);
    EXPECT_EQ(ZETO_SEC_ERR_NOT_FOUND, Store().GetUser(999, u));
  }
  // Out of the scope every read is the store's.
  ASSERT_EQ(0, Store().GetUser(alice, u));
  EXPECT_TRUE(u.enabled);
  elsewhere(false);
  ASSERT_EQ(0, Store().GetUser(alice, u));
  EXPECT_FALSE(u.enabled);
  // The token check of a request in a scope sees the user as read then.
  std::string token;
  ASSERT_EQ(0, ZETOsm::IssueToken(alice, "10.0.0.1", 600, token));
  std::vector<int> results;
  EXPECT_EQ(ZETO_SEC_ERR_USER_UNKNOWN, ZETOCheckAccess::checkAccess(token, 0, {}, results));
}

TEST_P(AccessTest, ManagedDevicesComeBackAsStored) {
  std::list<uint32_t> out;
  ASSERT_EQ(1, ZetoCommonDBUtility::ZetoGetMngDevice(alice, nullptr, &out, 0, false));
  EXPECT_EQ(std::list<uint32_t>({10, 20, 30}), out);
  std::set<uint32_t> none;
  out.clear();
  ASSERT_EQ(1, ZetoCommonDBUtility::Instance()->ZetoGetMngDevice(alice, &none, &out, 0, false));
  EXPECT_EQ(std::list<uint32_t>({10, 20, 30}), out) << "an empty set asks for every managed NE";
  std::set<uint32_t> some = {20, 40, 10};
  out.clear();
  ASSERT_EQ(1, ZetoCommonDBUtility::ZetoGetMngDevice(alice, &some, &out));
  EXPECT_EQ(std::list<uint32_t>({10, 20}), out);
  out.clear();
  ASSERT_EQ(1, ZetoCommonDBUtility::ZetoGetMngDevice(bob, nullptr, &out));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(1, ZetoCommonDBUtility::ZetoGetMngDevice(999, nullptr, &out));
  EXPECT_NE(1, ZetoCommonDBUtility::ZetoGetMngDevice(alice, nullptr, nullptr));
  ASSERT_EQ(0, Store().RemoveDevice(alice, 20));
  out.clear();
  ASSERT_EQ(1, ZetoCommonDBUtility::ZetoGetMngDevice(alice, nullptr, &out));
  EXPECT_EQ(std::list<uint32_t>({10, 30}), out);
  // Asked for many NEs (past the one-by-one look-ups) the answer is the same.
  std::set<uint32_t> many;
  for (uint32_t ne = 1; ne <= 100; ++ne) many.insert(ne);
  out.clear();
  ASSERT_EQ(1, ZetoCommonDBUtility::ZetoGetMngDevice(alice, &many, &out));
  EXPECT_EQ(std::list<uint32_t>({10, 30}), out);
}

TEST_P(AccessTest, UserNamesFitTheirBuffers) {
  char big[1024] = {};
  ASSERT_EQ(1, ZetoCommonDBUtility::ZetoGetUserName(alice, big));
  EXPECT_STREQ("alice", big);
  char small[5];
  std::memset(small, 'x', sizeof(small));
  EXPECT_EQ(0, ZetoCommonDBUtility::ZetoGetUserName(alice, small)) << "five bytes cannot hold alice";
  EXPECT_EQ('x', small[4]);
  std::string name;
  EXPECT_EQ(0, ZetoCommonDBUtility::ZetoGetUserName(999, big));
  ASSERT_EQ(1, ZetoCommonDBUtility::ZetoGetUserName(bob, name));
  EXPECT_EQ("bob", name);
  unsigned int id = 0;
  ASSERT_EQ(1, ZetoCommonDBUtility::ZetoGetUserIDByName("bob", id));
  EXPECT_EQ(bob, id);
  EXPECT_EQ(0, ZetoCommonDBUtility::ZetoGetUserIDByName("nobody", id));
  // Names that are odd for SQL are plain data.
  uint32_t odd = AddUser("o'brien\"; drop table tbl_SecUser; --");
  ASSERT_EQ(1, ZetoCommonDBUtility::ZetoGetUserName(odd, name));
  EXPECT_EQ("o'brien\"; drop table tbl_SecUser; --", name);
  uint32_t again = 0;
  EXPECT_EQ(ZETO_SEC_ERR_EXISTS, Store().AddUser("alice", again));
  again = 0;
  EXPECT_EQ(ZETO_SEC_ERR_PARAM, Store().AddUser(std::string(256, 'n'), again));
}

TEST_P(AccessTest, AuditAndSystemLogRecordsReachTheirTables) {
  {
    ZETOaudit::CommLogInfo rec(L"alice", 0, "10.0.0.9", L"Create fibre", L"created F-1", L"F-1", L"Fibre", 1700000000u,
                               1700000005u, 2, 42, 0x1234, 0);
    rec.setResult(2);
  }
  std::vector<ZetoAuditRecord> audit;
  ASSERT_EQ(0, Store().ReadAudit(10, audit));
  ASSERT_EQ(1u, audit.size());
  const ZetoAuditRecord& a = audit[0];
  EXPECT_EQ("alice", a.userName);
  EXPECT_EQ("10.0.0.9", a.clientIp);
  EXPECT_EQ("Create fibre", a.cmdName);
  EXPECT_EQ("created F-1", a.detail);
  EXPECT_EQ("F-1", a.operateObject);
  EXPECT_EQ("Fibre", a.objTypeName);
  EXPECT_EQ(1700000000u, a.startTime);
  EXPECT_EQ(1700000005u, a.endTime);
  EXPECT_EQ(2, a.logLevel);
  EXPECT_EQ(42, a.logType);
  EXPECT_EQ(0x1234, a.errCode);
  EXPECT_EQ(2, a.result);

  // Sent explicitly: written once, not again on destruction.
  {
    ZETOaudit::CommLogInfo rec(L"b\u00f6b", 0, "10.0.0.8", L"x", L"", L"", L"", 1, 1, 0, 42, 0, 0);
    EXPECT_EQ(0, rec.send());
  }
  ASSERT_EQ(0, Store().ReadAudit(10, audit));
  ASSERT_EQ(2u, audit.size());
  EXPECT_EQ(
      "b\xc3\xb6"
      "b",
      audit[1].userName);

  const std::wstring desc = ZETOcommon::ZETO_STRING(L"%s", "link 7 restored");
  EXPECT_EQ(L"link 7 restored", desc);
  EXPECT_EQ(L"n=5 w=wide", ZETOcommon::ZETO_STRING(L"n=%d w=%ls", 5, L"wide"));
  ASSERT_EQ(0, ZETOcommon::ZETO_LOG_EX(3, L"Link", "Restore link", 0, desc, 1700000100));
  ASSERT_EQ(0, ZETOcommon::ZETO_LOG_EX(1, L"Link", L"Drop link", 1, ZETOcommon::ZETO_STRING(L"%s", "x"), 5));
  std::vector<ZetoSysLogRecord> sys;
  ASSERT_EQ(0, Store().ReadSysLog(10, sys));
  ASSERT_EQ(2u, sys.size());
  EXPECT_EQ(3, sys[0].logLevel);
  EXPECT_EQ("Link", sys[0].objTypeName);
  EXPECT_EQ("Restore link", sys[0].cmdName);
  EXPECT_EQ("link 7 restored", sys[0].description);
  EXPECT_EQ(1700000100, sys[0].operateTime);
  EXPECT_EQ("Drop link", sys[1].cmdName);
  EXPECT_EQ(1, sys[1].result);
}

// Records written under a write batch reach their tables when the outermost
// batch ends, all of them and in the order written; records written after it
// go at once again.
TEST_P(AccessTest, RecordsOfAWriteBatchAreWrittenTogetherWhenItEnds) {
  std::vector<ZetoSysLogRecord> sys;
  std::vector<ZetoAuditRecord> audit;
  {
    ZETOaudit::CWriteBatch outer;
    {
      ZETOaudit::CWriteBatch inner;
      for (int i = 0; i < 3; ++i)
        ASSERT_EQ(0, ZETOcommon::ZETO_LOG_EX(3, L"Link", "Create link", 0,
                                             ZETOcommon::ZETO_STRING(L"link %d", i), 1700000000 + i));
      ZETOaudit::CommLogInfo rec(L"alice", 0, "10.0.0.9", L"Create link", L"L-1", L"L-1", L"Link", 1, 2, 2, 42, 0,
                                 0);
      EXPECT_EQ(0, rec.send());
    }
    ASSERT_EQ(0, Store().ReadSysLog(10, sys));
    EXPECT_TRUE(sys.empty()) << "written before the outermost batch ended";
    ASSERT_EQ(0, ZETOcommon::ZETO_LOG_EX(3, L"Link", "Create link", 0, L"link 3", 1700000003));
  }
  ASSERT_EQ(0, Store().ReadSysLog(10, sys));
  ASSERT_EQ(4u, sys.size());
  for (int i = 0; i < 4; ++i) EXPECT_EQ("link " + std::to_string(i), sys[i].description);
  ASSERT_EQ(0, Store().ReadAudit(10, audit));
  ASSERT_EQ(1u, audit.size());
  EXPECT_EQ("L-1", audit[0].detail);
  ASSERT_EQ(0, ZETOcommon::ZETO_LOG_EX(1, L"Link", "Drop link", 0, L"after", 5));
  ASSERT_EQ(0, Store().ReadSysLog(10, sys));
  ASSERT_EQ(5u, sys.size());
  EXPECT_EQ("after", sys[4].description);
}

// The store writes many records in one go; a record it cannot write (a text
// longer than its column on PostgreSQL, a bad byte) costs only that record.
TEST_P(AccessTest, ManyRecordsAreWrittenTogetherAndABadOneCostsOnlyItself) {
  std::vector<ZetoSysLogRecord> recs(50);
  for (size_t i = 0; i < recs.size(); ++i) {
    recs[i].logLevel = 3;
    recs[i].objTypeName = "Link";
    recs[i].cmdName = "Create link";
    recs[i].description = "link " + std::to_string(i);
    recs[i].operateTime = 1700000000 + static_cast<int64_t>(i);
  }
  ASSERT_EQ(0, Store().WriteSysLogs(recs));
  std::vector<ZetoSysLogRecord> sys;
  ASSERT_EQ(0, Store().ReadSysLog(100, sys));
  ASSERT_EQ(50u, sys.size());
  for (size_t i = 0; i < sys.size(); ++i) EXPECT_EQ("link " + std::to_string(i), sys[i].description);
  std::vector<ZetoSysLogRecord> withBad(recs.begin(), recs.begin() + 3);
  withBad[1].cmdName = std::string("a\0b", 3);
  const int rc = Store().WriteSysLogs(withBad);
  ASSERT_EQ(0, Store().ReadSysLog(100, sys));
  if (rc == 0) {
    EXPECT_EQ(53u, sys.size());
  } else {
    ASSERT_EQ(52u, sys.size());
    EXPECT_EQ("link 0", sys[50].description);
    EXPECT_EQ("link 2", sys[51].description);
  }
}

namespace {

// The real store, except that its writers count as taking turns (so that
// the batches of several threads share units on both back ends) and that it
// refuses every unit holding a system-log record described "bad", and that
// record on its own too (as a database refuses a value). Counts the records
// of each unit it is asked for.
class RefusingStore : public ZetoSecStore {
 public:
  explicit RefusingStore(ZetoSecStore& inner) : m_inner(inner) {}
  int GetUser(uint32_t id, ZetoSecUser& u) override { return m_inner.GetUser(id, u); }
  int FindUser(const std::string& n, ZetoSecUser& u) override { return m_inner.FindUser(n, u); }
  int AddUser(const std::string& n, uint32_t& id) override { return m_inner.AddUser(n, id); }
  int SetUserEnabled(uint32_t id, bool e) override { return m_inner.SetUserEnabled(id, e); }
  int GetRights(uint32_t id, std::vector<ZetoRight>& r) override { return m_inner.GetRights(id, r); }
  int AddRight(uint32_t id, const ZetoRight& r) override { return m_inner.AddRight(id, r); }
  int RemoveRight(uint32_t id, const ZetoRight& r) override { return m_inner.RemoveRight(id, r); }
  int GetDevices(uint32_t id, std::vector<uint32_t>& d) override { return m_inner.GetDevices(id, d); }
  int AddDevice(uint32_t id, uint32_t ne) override { return m_inner.AddDevice(id, ne); }
  int RemoveDevice(uint32_t id, uint32_t ne) override { return m_inner.RemoveDevice(id, ne); }
  int WriteAudit(const ZetoAuditRecord& r) override { return m_inner.WriteAudit(r); }
  int WriteSysLog(const ZetoSysLogRecord& r) override {
    return r.description == "bad" ? ZETO_SEC_ERR_STORE : m_inner.WriteSysLog(r);
  }
  bool WriteLogsTogether(const std::vector<ZetoAuditRecord>& audits,
                         const std::vector<ZetoSysLogRecord>& sysLogs) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      units.push_back(audits.size() + sysLogs.size());
    }
    for (const ZetoSysLogRecord& r : sysLogs)
      if (r.description == "bad") return false;
    return m_inner.WriteLogsTogether(audits, sysLogs);
  }
  bool WritersTakeTurns() override { return true; }
  int ReadAudit(size_t limit, std::vector<ZetoAuditRecord>& out) override { return m_inner.ReadAudit(limit, out); }
  int ReadSysLog(size_t limit, std::vector<ZetoSysLogRecord>& out) override { return m_inner.ReadSysLog(limit, out); }

  std::mutex m_mutex;
  std::vector<size_t> units;

 private:
  ZetoSecStore& m_inner;
};

// Write batches of several threads ended at once: the record texts "<thread>
// <n>"; one thread's record `badAt` (when not negative) is "bad". Each
// thread's Flush result.
std::vector<int> EndBatchesTogether(int threads, int perThread, int badAt) {
  std::vector<int> results(static_cast<size_t>(threads), -1);
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      ZETOaudit::CWriteBatch batch;
      for (int i = 0; i < perThread; ++i) {
        const std::string text = t == 0 && i == badAt ? "bad" : std::to_string(t) + " " + std::to_string(i);
        ZETOcommon::ZETO_LOG_EX(3, L"Link", "Create link", 0, ZETOcommon::ZETO_STRING(L"%s", text.c_str()), i);
      }
      ZETOaudit::CommLogInfo rec(L"alice", 0, "10.0.0.9", L"Create link", ZETOcommon::ZETO_STRING(L"%d", t), L"",
                                 L"Link", 1, 2, 2, 42, 0, 0);
      rec.send();
      ++ready;
      while (ready.load() < threads) std::this_thread::yield();
      results[static_cast<size_t>(t)] = batch.Flush();
    });
  for (std::thread& th : pool) th.join();
  return results;
}

// Each thread's records, in the order stored: "<thread> <n>" -> n by thread.
std::map<int, std::vector<int>> ByThread(const std::vector<ZetoSysLogRecord>& sys) {
  std::map<int, std::vector<int>> out;
  for (const ZetoSysLogRecord& r : sys) {
    int t = 0, n = 0;
    if (std::sscanf(r.description.c_str(), "%d %d", &t, &n) == 2) out[t].push_back(n);
  }
  return out;
}

}  // namespace

// Batches of threads that end at once (in shared units on SQLite, each in
// its own on PostgreSQL): every record lands, each thread's in its own
// order, and every thread hears 0.
TEST_P(AccessTest, BatchesEndedTogetherAllLandInTheirOwnOrder) {
  const int threads = 8, perThread = 30;
  const std::vector<int> results = EndBatchesTogether(threads, perThread, -1);
  for (int rc : results) EXPECT_EQ(0, rc);
  std::vector<ZetoSysLogRecord> sys;
  ASSERT_EQ(0, Store().ReadSysLog(1000, sys));
  ASSERT_EQ(static_cast<size_t>(threads * perThread), sys.size());
  const auto byThread = ByThread(sys);
  ASSERT_EQ(static_cast<size_t>(threads), byThread.size());
  for (const auto& t : byThread) {
    ASSERT_EQ(static_cast<size_t>(perThread), t.second.size()) << "thread " << t.first;
    for (int i = 0; i < perThread; ++i) EXPECT_EQ(i, t.second[static_cast<size_t>(i)]) << "thread " << t.first;
  }
  std::vector<ZetoAuditRecord> audit;
  ASSERT_EQ(0, Store().ReadAudit(100, audit));
  std::set<std::string> details;
  for (const ZetoAuditRecord& a : audit) details.insert(a.detail);
  EXPECT_EQ(static_cast<size_t>(threads), details.size());
}

// A unit the store refuses is written record by record: only the thread
// whose record is refused hears of it, and all the other records land.
TEST_P(AccessTest, ARefusedUnitIsWrittenRecordByRecordEachThreadItsOwnOutcome) {
  RefusingStore refusing(Store());
  ZetoSetSecStore(&refusing);
  const int threads = 4, perThread = 10;
  const std::vector<int> results = EndBatchesTogether(threads, perThread, 3);
  ZetoSetSecStore(nullptr);
  EXPECT_EQ(ZETO_SEC_ERR_STORE, results[0]);
  for (int t = 1; t < threads; ++t) EXPECT_EQ(0, results[static_cast<size_t>(t)]) << "thread " << t;
  std::vector<ZetoSysLogRecord> sys;
  ASSERT_EQ(0, Store().ReadSysLog(1000, sys));
  EXPECT_EQ(static_cast<size_t>(threads * perThread - 1), sys.size());
  const auto byThread = ByThread(sys);
  ASSERT_EQ(static_cast<size_t>(threads), byThread.size());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9}), byThread.at(0));
  for (int t = 1; t < threads; ++t) EXPECT_EQ(static_cast<size_t>(perThread), byThread.at(t).size());
  std::vector<ZetoAuditRecord> audit;
  ASSERT_EQ(0, Store().ReadAudit(100, audit));
  EXPECT_EQ(static_cast<size_t>(threads), audit.size());
  size_t asked = 0;
  for (size_t n : refusing.units) asked += n;
  EXPECT_GE(asked, static_cast<size_t>(threads * (perThread + 1)));
}

SEC_BOTH_BACKENDS(AccessTest);

// Administrators come from the stored users and their rights.
TEST_P(AccessTest, AdministratorsFollowTheirRights) {
  uint32_t admin = AddUser("admin");
  uint32_t carol = AddUser("carol");
  uint32_t sm = AddUser("sm");
  ASSERT_EQ(0, Store().AddRight(admin, {-1, -1, -1, -1}));
  ASSERT_EQ(0, Store().AddRight(carol, {-1, -1, -1, -1}));
  ASSERT_EQ(0, Store().AddRight(sm, {ZETO_RIGHT_OT_SECURITY, -1, -1, -1}));
  struct Case {
    uint32_t user;
    bool inAdmins, isAdmin, inSM;
  };
  // bob holds every object but one command only: no administrator.
  const std::vector<Case> cases = {{admin, true, true, true}, {carol, true, false, true}, {sm, false, false, true},
                                   {alice, false, false, false}, {bob, false, false, false},
                                   {4242, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(ZetoCommonDBUtility::isInAdmins(c.user), c.inAdmins);
    EXPECT_EQ(ZetoCommonDBUtility::isAdmin(c.user), c.isAdmin);
    EXPECT_EQ(ZetoCommonDBUtility::isInSMAdmins(c.user), c.inSM);
  }
  EXPECT_EQ(ZetoCommonDBUtility::GetAdminID(), admin);
  // A disabled administrator is none.
  ASSERT_EQ(0, Store().SetUserEnabled(carol, false));
  EXPECT_FALSE(ZetoCommonDBUtility::isInAdmins(carol));
  ASSERT_EQ(0, Store().SetUserEnabled(admin, false));
  EXPECT_EQ(ZetoCommonDBUtility::GetAdminID(), 0u);
  EXPECT_FALSE(ZetoCommonDBUtility::isAdmin(admin));
}
